// The forked child the permission tests rely on: its identity and what reaches the parent.
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(ChildProcess, AnUnprivilegedChildHasNoRootUserGroupOrSupplementaryGroup)
{
  const bool root = ::geteuid() == 0;
  const uid_t parentUid = ::geteuid();
  const TChildResult result = RunAsUnprivileged([&] {
    if (!root)
      return ::geteuid() == parentUid ? 0 : 4;
    if (::getuid() == 0 || ::geteuid() == 0)
      return 1;
    if (::getgid() == 0 || ::getegid() == 0)
      return 2;
    // A kept group 0 would still open what root's group may read.
    return ::getgroups(0, nullptr) == 0 ? 0 : 3;
  });
  EXPECT_EQ(result, ChildReturned(0)) << "1: still root, 2: still group 0, 3: groups kept, 4: another user";
}

TEST(ChildProcess, ThePlainChildKeepsTheParentsIdentity)
{
  const uid_t parentUid = ::geteuid();
  EXPECT_EQ(RunInChild([&] { return ::geteuid() == parentUid ? 0 : 1; }), ChildReturned(0));
}

TEST(ChildProcess, TheBlocksResultOrItsExceptionReachesTheParent)
{
  for (int code : {0, 1, 7, 255})
    EXPECT_EQ(RunAsUnprivileged([code] { return code; }), ChildReturned(code));
  const TChildResult threw = RunInChild([]() -> int { throw std::runtime_error("in the child"); });
  EXPECT_EQ(threw.End, TChildResult::TEnd::Threw);
  int touched = 0;
  RunInChild([&] { return ++touched; });
  EXPECT_EQ(touched, 0) << "the block ran in the parent";
}

} // namespace
