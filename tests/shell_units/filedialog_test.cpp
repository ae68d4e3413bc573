// The open dialog through a stand-in dialog program on PATH: the words it is given, the
// path it answers with, cancelling, and answers that are not taken.
#include "shell/view/filedialog.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream f(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(f, l);) out.push_back(l);
    return out;
}

class FileDialog : public ::testing::Test {
protected:
    std::string dir, old_path;
    void SetUp() override {
        char tmpl[] = "/tmp/quill_dialog_XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
        old_path = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", dir.c_str(), 1);
        setenv("DIALOG_ARGS", (dir + "/args.txt").c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", old_path.c_str(), 1);
        system(("rm -rf " + dir).c_str());
    }
    // A dialog program that writes its words one per line and answers with $DIALOG_ANSWER.
    void install(const char* name) {
        std::string p = dir + "/" + name;
        std::ofstream(p) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$DIALOG_ARGS\"\n"
                            "[ -n \"$DIALOG_CANCEL\" ] && exit 1\nprintf '%s\\n' \"$DIALOG_ANSWER\"\n";
        chmod(p.c_str(), 0755);
    }
};

TEST_F(FileDialog, NoneInstalled) {
    EXPECT_EQ(0, file_dialog_available());
    char out[64] = "unchanged";
    EXPECT_EQ(0, file_dialog_open_kind(nullptr, 0, out, sizeof out));
    EXPECT_STREQ("unchanged", out);
}

TEST_F(FileDialog, ZenityGetsItsWordsAndTheChosenPathComesBack) {
    install("zenity");
    ASSERT_EQ(1, file_dialog_available());
    // A name a shell would act on: it must come back as it is and do nothing.
    std::string chosen = dir + "/my game; $(touch owned) `touch owned` 'x'.nes";
    std::ofstream(chosen) << "x";
    setenv("DIALOG_ANSWER", chosen.c_str(), 1);
    unsetenv("DIALOG_CANCEL");
    char out[2048];
    ASSERT_EQ(1, file_dialog_open_kind(nullptr, 0, out, sizeof out));
    EXPECT_EQ(chosen, out);
    EXPECT_NE(0, access("owned", F_OK));
    std::vector<std::string> want = {
        "--file-selection",
        "--title=Select your own VS. Quillrun dump (.nes, a .zip with one, or MAME quilrnar.zip)",
        "--file-filter=VS. Quillrun dump (*.nes, *.zip) | *.nes *.zip",
        "--file-filter=All files (*.*) | *",
    };
    EXPECT_EQ(want, lines_of(dir + "/args.txt"));

    ASSERT_EQ(1, file_dialog_open_kind(nullptr, 1, out, sizeof out));
    EXPECT_EQ("--title=Select your own Velmora ROM (SNES, USA)", lines_of(dir + "/args.txt").at(1));
    EXPECT_EQ("--file-filter=Velmora ROM (*.sfc, *.smc, *.zip) | *.sfc *.smc *.zip", lines_of(dir + "/args.txt").at(2));

    // Not taken: a path that does not fit, a file that does not exist, a cancel.
    char small[16];
    EXPECT_EQ(0, file_dialog_open_kind(nullptr, 0, small, sizeof small));
    setenv("DIALOG_ANSWER", (dir + "/gone.nes").c_str(), 1);
    EXPECT_EQ(0, file_dialog_open_kind(nullptr, 0, out, sizeof out));
    setenv("DIALOG_ANSWER", chosen.c_str(), 1);
    setenv("DIALOG_CANCEL", "1", 1);
    EXPECT_EQ(0, file_dialog_open(nullptr, out, sizeof out));
    unsetenv("DIALOG_CANCEL");
}

TEST_F(FileDialog, KdialogWhenZenityIsMissing) {
    install("kdialog");
    std::string chosen = dir + "/game.zip";
    std::ofstream(chosen) << "x";
    setenv("DIALOG_ANSWER", chosen.c_str(), 1);
    unsetenv("DIALOG_CANCEL");
    char out[2048];
    ASSERT_EQ(1, file_dialog_open_kind(nullptr, 0, out, sizeof out));
    EXPECT_EQ(chosen, out);
    std::vector<std::string> want = {
        "--title",
        "Select your own VS. Quillrun dump (.nes, a .zip with one, or MAME quilrnar.zip)",
        "--getopenfilename",
        ".",
        "*.nes *.zip|VS. Quillrun dump (*.nes, *.zip)",
        "*|All files (*.*)",
    };
    EXPECT_EQ(want, lines_of(dir + "/args.txt"));
}

}  // namespace
