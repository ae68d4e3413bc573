// The tests' main: GoogleTest's own, except that with QUILL_NO_SKIP set (the
// test command sets it; everything a test needs is installed there) a skipped
// test fails, so a missing tool or fixture cannot pass unseen.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>

namespace {

class skip_fails : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& info) override {
        if (info.result()->Skipped())
            ADD_FAILURE() << info.test_suite_name() << "." << info.name()
                          << " was skipped, and with QUILL_NO_SKIP set a skip is a failure";
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const char* no_skip = getenv("QUILL_NO_SKIP");
    if (no_skip && *no_skip && strcmp(no_skip, "0") != 0)
        ::testing::UnitTest::GetInstance()->listeners().Append(new skip_fails);
    return RUN_ALL_TESTS();
}
