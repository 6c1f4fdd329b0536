// The list-file codec, whole: the forms of lines and one unit per form, the reader and the writer,
// the bytes as text and lines, the lines' algorithms, the files they name and the lists' names.
#pragma once

#include "list_files/LineAlgorithm.h"
#include "list_files/ListedFile.h"
#include "list_files/ListFileForm.h"
#include "list_files/ListFileNames.h"
#include "list_files/ListFileReader.h"
#include "list_files/ListFileText.h"
#include "list_files/ListFileWriter.h"
#include "list_files/SumForm.h"
#include "list_files/TaggedForm.h"
#include "list_files/ToolLines.h"
#include "list_files/VelmoraForm.h"
