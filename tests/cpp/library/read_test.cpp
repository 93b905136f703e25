#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "library/read.hpp"

namespace tessel::library {
namespace {

std::string write_temp(std::string_view bytes) {
    auto path = std::filesystem::temp_directory_path() /
                ("tessel_read_test_" + std::to_string(std::hash<std::string_view>{}(bytes)));
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

TEST(ReadTextLossy, DecodesByUtf8ElseWindows1252) {
    struct Case { std::string_view bytes, text; bool noted; };
    const Case cases[] = {
        {"\xEF\xBB\xBF@misc{k,}", "\xEF\xBB\xBF@misc{k,}", false},  // BOM kept
        {"caf\xC3\xA9", "caf\xC3\xA9", false},
        {"caf\xE9", "caf\xC3\xA9", true},                            // é as one byte
        {"\x80\x81\x9F", "\xE2\x82\xAC\xEF\xBF\xBD\xC5\xB8", true},   // €, undefined, Ÿ
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC", true},       // encoded surrogate is not UTF-8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::string path = write_temp(c.bytes);
        auto read = read_text_lossy(path);
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(read->text, c.text);
        EXPECT_EQ(read->note.has_value(), c.noted);
        if (c.noted) {
            EXPECT_EQ(*read->note, "decoded " + path + " as Windows-1252-compatible text because it is not valid UTF-8");
        }
        std::remove(path.c_str());
    }
}

TEST(ReadTextLossy, ReportsTheOperatingSystemError) {
    auto read = read_text_lossy("/nonexistent/dir/x.bib");
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), "failed to read /nonexistent/dir/x.bib: No such file or directory (os error 2)");
    EXPECT_EQ(display_path("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(ReadTextLossy, RefusesWhatIsNotARegularFile) {
    // A directory and a character device; nothing of either is read.
    const std::string dir = std::filesystem::temp_directory_path().string();
    for (const std::string& path : {dir, std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        auto read = read_text_lossy(path);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error(), "failed to read " + path + ": not a regular file");
    }
}

}  // namespace
}  // namespace tessel::library
