// Plug-in loading: the version block read from the file before loading (and without running the
// library's code), the file-name rules, loading and binding, and class identifiers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/module.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> Bytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ModuleFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "zelvo_module_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        marker_ = dir_ / "loaded.txt";
        ::setenv("ZELVO_TEST_PLUGIN_MARKER", marker_.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("ZELVO_TEST_PLUGIN_MARKER");
        fs::remove_all(dir_);
    }
    fs::path dir_, marker_;
};

}  // namespace

TEST_F(ModuleFiles, VersionBlockIsReadWithoutRunningTheLibrary)
{
    auto a = ReadVersionBlock(PLUGIN_A_PATH);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Value("ProductVersion"), PLUGIN_A_VERSION);
    EXPECT_EQ(a->Value("SpecialBuild"), PLUGIN_A_CLASSID);
    EXPECT_FALSE(a->Value("productversion")) << "value names keep their case";
    EXPECT_FALSE(fs::exists(marker_)) << "reading the block ran the library's code";

    auto b = ReadVersionBlock(PLUGIN_B_PATH);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Value("ProductVersion"), PLUGIN_B_VERSION);
    EXPECT_FALSE(fs::exists(marker_));

    // What a loader compares: the product version text and the class identifier.
    const ClassId expected = *ParseClassId(PLUGIN_A_CLASSID);
    EXPECT_EQ(ParseClassId(*a->Value("SpecialBuild")), expected);
    EXPECT_NE(ParseClassId(*b->Value("SpecialBuild")), expected);
    EXPECT_NE(*b->Value("ProductVersion"), *a->Value("ProductVersion"));
}

TEST_F(ModuleFiles, LoadRunsTheLibraryAndBindsEntryPoints)
{
    Module module;
    ASSERT_TRUE(module.Load(PLUGIN_A_PATH)) << module.Error();
    EXPECT_TRUE(fs::exists(marker_));
    using AnswerFn = int (*)(int);
    AnswerFn answer = module.Bind<AnswerFn>("TestPlugin_Answer");
    ASSERT_NE(answer, nullptr) << module.Error();
    EXPECT_EQ(answer(21), 42);

    EXPECT_EQ(module.Symbol("TestPlugin_Missing"), nullptr);
    EXPECT_NE(module.Error().find("TestPlugin_Missing"), std::string::npos) << module.Error();

    Module moved = std::move(module);
    EXPECT_FALSE(module.IsLoaded());
    EXPECT_TRUE(moved.IsLoaded());
    moved.Unload();
    EXPECT_FALSE(moved.IsLoaded());
    EXPECT_EQ(moved.Symbol("TestPlugin_Answer"), nullptr);
}

TEST_F(ModuleFiles, LoadFailureGivesTheLoadersText)
{
    const fs::path text = dir_ / "not-a-library.so";
    std::ofstream(text) << "[Modules]\n";
    Module module;
    EXPECT_FALSE(module.Load(text));
    EXPECT_FALSE(module.IsLoaded());
    EXPECT_FALSE(module.Error().empty());
    EXPECT_FALSE(module.Load(dir_ / "missing.so"));
    EXPECT_NE(module.Error().find("missing.so"), std::string::npos) << module.Error();
}

TEST_F(ModuleFiles, PartsOfALibraryAreRefusedBeforeTheLoaderMapsThem)
{
    // Mapping a segment that reaches past the end of its file faults on the first touch: each of
    // these must be refused by name, never handed to the loader.
    const std::vector<std::uint8_t> image = Bytes(PLUGIN_A_PATH);
    Elf64_Ehdr header;
    std::memcpy(&header, image.data(), sizeof header);
    const size_t programHeadersEnd = size_t(header.e_phoff) + header.e_phnum * sizeof(Elf64_Phdr);
    struct Case {
        const char* name;
        size_t size;
    };
    const Case cases[] = {
        {"first half", image.size() / 2},
        {"ELF header only", sizeof header},
        {"program headers cut", programHeadersEnd - 1},
        {"program headers whole, segments gone", programHeadersEnd},
        {"last byte missing", image.size() - 1},
    };
    for (const Case& c : cases) {
        const fs::path cut = dir_ / (std::string(c.name) + ".so");
        std::ofstream(cut, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(c.size));
        Module module;
        EXPECT_FALSE(module.Load(cut)) << c.name;
        EXPECT_FALSE(module.IsLoaded()) << c.name;
        EXPECT_NE(module.Error().find("cannot be loaded"), std::string::npos) << c.name << ": " << module.Error();
    }
    EXPECT_FALSE(fs::exists(marker_)) << "no part of a damaged library may run";
    Module whole;
    EXPECT_TRUE(whole.Load(PLUGIN_A_PATH)) << whole.Error();
}

TEST_F(ModuleFiles, FilesWithoutABlockGiveNone)
{
    const fs::path text = dir_ / "text.so", empty = dir_ / "empty.so";
    std::ofstream(text) << "not an ELF file at all, but long enough to hold an ELF header......";
    std::ofstream{empty};
    EXPECT_FALSE(ReadVersionBlock(text));
    EXPECT_FALSE(ReadVersionBlock(empty));
    EXPECT_FALSE(ReadVersionBlock(dir_ / "missing.so"));
    EXPECT_FALSE(ReadVersionBlock(dir_));
    const fs::path fifo = dir_ / "fifo.so";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(ReadVersionBlock(fifo)) << "a FIFO without a writer must not block the reader";
    EXPECT_FALSE(ReadVersionBlock("/proc/self/exe")) << "an ELF file without the section";
}

TEST(VersionBlock, DamagedImagesGiveNoBlockAndNeverReadOutside)
{
    const std::vector<std::uint8_t> image = Bytes(PLUGIN_A_PATH);
    ASSERT_TRUE(ParseVersionBlock(image));

    // Every truncation: the section headers sit at the end, so none of these holds a block.
    for (size_t size = 0; size < image.size(); size += (size < 4096 ? 1 : 61)) {
        // A copy of exactly the truncated size, so AddressSanitizer sees any read past it.
        const std::vector<std::uint8_t> cut(image.begin(), image.begin() + std::ptrdiff_t(size));
        ASSERT_FALSE(ParseVersionBlock(cut)) << size;
    }

    // A table claiming one header more than the file holds is cut short, though the headers it
    // has (the version block's and the names' among them) are whole.
    {
        std::vector<std::uint8_t> claimsMore = image;
        Elf64_Half count = 0;
        std::memcpy(&count, image.data() + offsetof(Elf64_Ehdr, e_shnum), sizeof count);
        ++count;
        std::memcpy(claimsMore.data() + offsetof(Elf64_Ehdr, e_shnum), &count, sizeof count);
        EXPECT_FALSE(ParseVersionBlock(claimsMore));
    }

    // Damaged header fields: any answer is fine as long as nothing is read outside the image.
    const size_t fieldOffsets[] = {4, 5, 0x28, 0x29, 0x2E, 0x2F, 0x3C, 0x3D, 0x3E, 0x3F};
    for (size_t offset : fieldOffsets) {
        for (std::uint8_t value : {std::uint8_t(0x00), std::uint8_t(0x7F), std::uint8_t(0xFF)}) {
            std::vector<std::uint8_t> bad = image;
            bad[offset] = value;
            ParseVersionBlock(bad);
        }
    }

    // Every byte of the section header table scrambled in turn.
    std::uint64_t shoff = 0;
    std::memcpy(&shoff, image.data() + 0x28, sizeof shoff);
    for (size_t i = shoff; i < image.size(); ++i) {
        std::vector<std::uint8_t> bad = image;
        bad[i] ^= 0xA5;
        ParseVersionBlock(bad);
    }
}

TEST(VersionBlock, BlockWithoutItsEndIsRefused)
{
    std::vector<std::uint8_t> image = Bytes(PLUGIN_A_PATH);
    const std::string_view name = "ProductVersion";
    auto at = std::search(image.begin(), image.end(), name.begin(), name.end());
    ASSERT_NE(at, image.end());
    // Clear every NUL of the block's strings and of what follows in its section.
    auto block = ParseVersionBlock(image);
    ASSERT_TRUE(block);
    size_t length = 0;
    for (const auto& [n, v] : block->values)
        length += n.size() + v.size() + 2;
    for (auto it = at; it != at + std::ptrdiff_t(length + 1); ++it) {
        if (*it == 0)
            *it = 'x';
    }
    EXPECT_FALSE(ParseVersionBlock(image));
}

TEST(ModulePath, DllNamesFromIniFilesFindTheLibrary)
{
    const fs::path a = PLUGIN_A_PATH;
    const fs::path folder = a.parent_path();
    EXPECT_EQ(ProgramFolder(), fs::read_symlink("/proc/self/exe").parent_path());
    EXPECT_EQ(ResolveModulePath((folder / "platform_test_plugin_a.dll").string()), a);
    EXPECT_EQ(ResolveModulePath((folder / "PLATFORM_TEST_PLUGIN_A.DLL").string()), a) << "case of another system";
    EXPECT_EQ(ResolveModulePath(a.string()), a);

    // Relative names, with the other system's separators, are taken in the program's folder.
    const fs::path relative = fs::relative(folder, ProgramFolder());
    std::string windowsName = relative.string() + "/Platform_Test_Plugin_A.Dll";
    std::replace(windowsName.begin(), windowsName.end(), '/', '\\');
    EXPECT_EQ(ResolveModulePath(windowsName), a);
    EXPECT_EQ(ResolveModulePath("Missing.dll"), ProgramFolder() / "Missing.so");
    EXPECT_EQ(ResolveModulePath("data\\x.DLL"), ProgramFolder() / "data" / "x.so");
}

TEST(ClassIdText, ParsesAndFormatsTheRegistryForm)
{
    auto id = ParseClassId("{6e1f0a11-3C52-4B8E-9A41-0C7D2B5E1001}");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->data1, 0x6E1F0A11u);
    EXPECT_EQ(id->data2, 0x3C52);
    EXPECT_EQ(id->data3, 0x4B8E);
    EXPECT_EQ(id->data4[0], 0x9A);
    EXPECT_EQ(id->data4[1], 0x41);
    EXPECT_EQ(id->data4[7], 0x01);
    EXPECT_EQ(FormatClassId(*id), "{6E1F0A11-3C52-4B8E-9A41-0C7D2B5E1001}");

    const char* malformed[] = {
        "",
        "6E1F0A11-3C52-4B8E-9A41-0C7D2B5E1001",
        "{6E1F0A11-3C52-4B8E-9A41-0C7D2B5E100}",
        "{6E1F0A11-3C52-4B8E-9A41-0C7D2B5E10011}",
        "{6E1F0A11-3C52-4B8E-9A410-C7D2B5E1001}",
        "{6E1F0A11-3C52-4B8E-9A41-0C7D2B5E100G}",
        "{6E1F0A11 3C52-4B8E-9A41-0C7D2B5E1001}",
        " {6E1F0A11-3C52-4B8E-9A41-0C7D2B5E1001}",
        "(6E1F0A11-3C52-4B8E-9A41-0C7D2B5E1001)",
    };
    for (const char* text : malformed)
        EXPECT_FALSE(ParseClassId(text)) << text;
}
