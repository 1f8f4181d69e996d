// The remembered process id is the process's own, in the process that first asked and in a child
// forked after it asked, which must not see its parent's.
#include "host/vek-host/sys/process_id.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(ProcessIdTest, IsEachProcessOwnAcrossAFork) {
    ASSERT_EQ(vek::host::this_process_id(), ::getpid());
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        _exit(vek::host::this_process_id() == ::getpid() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(vek::host::this_process_id(), ::getpid());
}

} // namespace
