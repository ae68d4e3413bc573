// The release package's README.txt, made from the README's part for players by the same
// command as every release: it speaks to a player.
#include <gtest/gtest.h>
#include <SDL.h>
#include <fstream>
#include <iterator>
#include <string>

#include "shell/settings/config.h"

namespace {

std::string package_readme() {
    std::ifstream f(QUILL_RELEASE_DIR "/README.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// What to run, where the files go, that the package plays on the interpreter, and the
// keys that insert a coin, start and open the menu -- the program's own defaults; nothing
// of building, of the repository or of the developer's scripts.
TEST(PackageReadme, SpeaksToAPlayer) {
    const std::string text = package_readme();
    ASSERT_FALSE(text.empty()) << "no " QUILL_RELEASE_DIR "/README.txt";
    app_config d;
    config_defaults(&d);
    const std::string coin = SDL_GetKeyName(d.key_bindings[BIND_COIN]);
    const std::string start = SDL_GetKeyName(d.key_bindings[BIND_START]);
    for (const std::string& want : {std::string("./quillport path/to/your/dump.zip"), std::string("quillport.ini"),
                                    std::string("~/.local/share/QuillPort/VSQuillrun/"), std::string("interpreter"),
                                    coin + " inserts a coin", start + " starts", std::string("Esc"),
                                    std::string("opens the menu")})
        EXPECT_NE(std::string::npos, text.find(want)) << "the README.txt does not say: " << want;
    for (const char* developer : {"repository", "scripts/", "build/", "cmake", "CMake", "QUILL_", "play.sh", "routine map",
                                  "<!--", "`"})
        EXPECT_EQ(std::string::npos, text.find(developer)) << "the README.txt speaks of: " << developer;
}

}  // namespace
