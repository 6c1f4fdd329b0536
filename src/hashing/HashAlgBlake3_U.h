// The BLAKE3 hash component.
#pragma once

#include "HashAlg_U.h"

#include <memory>

std::unique_ptr<THashAlg> CreateBlake3HashAlg();
