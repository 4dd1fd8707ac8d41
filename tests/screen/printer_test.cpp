/*
 * Tests printer output: text sent through printer_print builds up on an off-screen printer page,
 * which is saved as a PNG file in a documents folder. A page is saved when printing passes row 60,
 * on a form feed, after ten idle seconds, or at a final flush, and a spooler found on PATH is then
 * given the file. A small PNG reader decodes the saved file so tests can compare its pixels with
 * the 8 x 16 font. The fixture points PATH and XDG_DOCUMENTS_DIR at a fresh temporary folder and
 * drives the printer's clock from a variable. Tests also check the atomic flags
 * printer_page_dirty, printer_active and printer_busy, which govern the hand-over.
 */
#include <sys/stat.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "print_fixture.h"
#include "runtime/screen/printer.h"
#include "runtime/screen/font_data.h"

namespace {

namespace fs = std::filesystem;

// The RGB pixels of a PNG file as the runtime writes them (8-bit RGB, filter 0).
struct Png {
    // Pixels are stored row by row, three bytes each, with each row's filter byte removed. at()
    // packs them as 0xRRGGBB, so bytes 0x12, 0x34, 0x56 give 0x123456.
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t at(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
    }
};

// Each char is cast to uint8_t before shifting, so bytes above 0x7F are not sign-extended into the
// higher bits.
uint32_t big_endian(const std::string& s, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 | static_cast<uint8_t>(s[at + 1]) << 16 |
           static_cast<uint8_t>(s[at + 2]) << 8 | static_cast<uint8_t>(s[at + 3]);
}

// Returns false if the file lacks the PNG signature or if inflating fails. Chunk CRCs are not
// checked.
bool read_png(const std::string& path, Png& png) {
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
    std::string packed;
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so the next chunk
    // starts 12 + length bytes on. IDAT data is joined because one zlib stream may span several
    // chunks.
    for (size_t at = 8; at + 8 <= bytes.size();) {
        uint32_t length = big_endian(bytes, at);
        std::string type = bytes.substr(at + 4, 4);
        if (type == "IHDR") {
            png.width = big_endian(bytes, at + 8);
            png.height = big_endian(bytes, at + 12);
        } else if (type == "IDAT") {
            packed += bytes.substr(at + 8, length);
        }
        at += 12 + length;
    }
    // Each decoded row has one filter byte before width * 3 colour bytes, so a 640-pixel row is
    // 1921 bytes. The loop below drops only that byte, which is enough for the filter-0 rows the
    // struct comment describes.
    size_t stride = png.width * 3 + 1;
    std::vector<uint8_t> raw(stride * png.height);
    uLongf size = raw.size();
    if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(packed.data()), packed.size()) != Z_OK) {
        return false;
    }
    for (uint32_t y = 0; y < png.height; ++y) {
        png.rgb.insert(png.rgb.end(), raw.begin() + y * stride + 1, raw.begin() + (y + 1) * stride);
    }
    return true;
}

// The time the printer reads through fake_clock. SetUp starts it at 1000, so the idle test's
// 1009.9 is 9.9 seconds later.
double fake_now = 0;
double fake_clock() { return fake_now; }

// A temporary documents folder and a PATH of our own (without a spooler unless a test
// puts one there), with the printer's clock in the test's hands.
class PrinterTest : public PrintTest {
protected:
    // root is the temporary folder. bin is the only PATH entry, so no spooler is found unless a
    // test writes one there.
    fs::path root, bin;
    std::string saved_path;
    std::string saved_documents;
    bool had_documents = false;

    // mkdtemp fills in the XXXXXX. If it fails, the ASSERT ends SetUp before any environment is
    // changed. Whether XDG_DOCUMENTS_DIR was set is recorded, so TearDown can either restore it or
    // unset it.
    void SetUp() override {
        PrintTest::SetUp();
        printer_output_reset();
        char name[] = "/tmp/varno-printer-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root = name;
        bin = root / "bin";
        fs::create_directories(bin);
        saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        had_documents = std::getenv("XDG_DOCUMENTS_DIR") != nullptr;
        if (had_documents) saved_documents = std::getenv("XDG_DOCUMENTS_DIR");
        setenv("PATH", bin.c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (root / "documents").c_str(), 1);
        fake_now = 1000;
        printer_output.clock = fake_clock;
    }
    // The environment is restored first and the printer reset before the temporary folder is
    // removed.
    void TearDown() override {
        setenv("PATH", saved_path.c_str(), 1);
        if (had_documents) {
            setenv("XDG_DOCUMENTS_DIR", saved_documents.c_str(), 1);
        } else {
            unsetenv("XDG_DOCUMENTS_DIR");
        }
        printer_output_reset();
        fs::remove_all(root);
        PrintTest::TearDown();
    }
    // Returns the full paths of the saved files, sorted so indexes are stable, or an empty list
    // while the folder does not exist yet.
    std::vector<std::string> printouts() const {
        std::vector<std::string> files;
        fs::path folder = root / "documents" / "VarnoOS printouts";
        if (!fs::exists(folder)) return files;
        for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
        return files;
    }
    static void printer(const std::string& text, int32_t newline) {
        BasicString s = view(text);
        printer_print(&s, newline);
    }
    // Handles are negated to index image_record, as elsewhere in these tests.
    static ImageRecord& printer_page() { return image_record(-print_state.printer_page.load()); }
};

// Glyph pixel (x, y) of a character in font 16: black ink on white paper.
uint32_t paper_pixel(uint8_t code, int x, int y) { return glyphs_8x16[code * 128 + y * 8 + x] ? 0x000000u : 0xFFFFFFu; }

TEST_F(PrinterTest, APagePrintedPastRowSixtyBecomesAPngFile) {
    print("screen", 0);
    for (int line = 1; line <= 61; ++line) printer("Line " + std::to_string(line), 1);

    std::vector<std::string> files = printouts();
    ASSERT_EQ(files.size(), 1u);
    Png png;
    ASSERT_TRUE(read_png(files[0], png));
    EXPECT_EQ(png.width, 640u);
    EXPECT_EQ(png.height, 960u);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(png.at(x, y), paper_pixel('L', x, y)) << x << "," << y;
            EXPECT_EQ(png.at(40 + x, 59 * 16 + y), paper_pixel('6', x, y)) << x << "," << y;  // "Line 60"
        }
    }
    EXPECT_EQ(png.at(639, 959), 0xFFFFFFu);

    // The page started again with line 61; the screen and the destination are as they were.
    EXPECT_EQ(print_state.printer_page_dirty.load(), 1);
    EXPECT_EQ(printer_page().cursor_row, 2);
    EXPECT_EQ(dest_get(), visible_get());
    EXPECT_EQ(row_text(1).substr(0, 7), "screen ");
    EXPECT_EQ(dest().cursor_column, 7);
}

TEST_F(PrinterTest, AnIdlePageIsHandedOverAfterTenSecondsWithoutTouchingTheDestination) {
    printer("idle", 0);
    print("keep", 0);
    int32_t destination = dest_get();
    ImageRecord* record = image_table.dest_record;

    // The printing happened at 1000. At 9.9 seconds nothing is saved, at 10 seconds the page is
    // saved, but only while printer_active is 0.
    fake_now = 1009.9;
    printer_idle_check();
    EXPECT_TRUE(printouts().empty());
    EXPECT_EQ(print_state.printer_page_dirty.load(), 1);

    // Not while the printer statement prints.
    fake_now = 1010;
    print_state.printer_active.store(1);
    printer_idle_check();
    EXPECT_TRUE(printouts().empty());
    print_state.printer_active.store(0);

    printer_idle_check();
    EXPECT_EQ(printouts().size(), 1u);
    EXPECT_EQ(print_state.printer_page_dirty.load(), 0);
    EXPECT_EQ(print_state.printer_busy.load(), 0);
    const ImageRecord& page = printer_page();
    // After hand-over every one of the 640 * 960 page pixels is 15 again and the cursor is home.
    // The screen destination and its record pointer are untouched.
    EXPECT_EQ(std::count(page.pixels, page.pixels + 640 * 960, 15), 640 * 960);
    EXPECT_EQ(page.cursor_row, 1);
    EXPECT_EQ(page.cursor_column, 1);
    EXPECT_EQ(dest_get(), destination);
    EXPECT_EQ(image_table.dest_record, record);
    EXPECT_EQ(row_text(1).substr(0, 5), "keep ");

    // Nothing more to hand over until the printer is used again; at the end it goes
    // over whatever the time.
    printer_flush_if_dirty();
    EXPECT_EQ(printouts().size(), 1u);
    printer("last", 1);
    printer_flush_if_dirty();
    EXPECT_EQ(printouts().size(), 2u);
}

// After "abc", argument 0 gives 4. Argument 4 is out of range: it yields 0 and leaves error 5.
// With a printer width of 10, twelve characters put 10 on row 1 and "ab" on row 2, so the cursor
// ends at row 2, column 3.
TEST_F(PrinterTest, FormFeedPositionAndPrinterWidth) {
    printer("abc", 0);
    EXPECT_EQ(printer_position(0), 4);
    EXPECT_EQ(printer_position(4), 0);
    EXPECT_EQ(take_error(), 5);

    printer("\f", 0);
    EXPECT_EQ(printouts().size(), 1u);
    EXPECT_EQ(printer_position(1), 1);

    width_statement(2, 10, 0, 0, 0, width_given_columns);
    printer("0123456789ab", 0);
    EXPECT_EQ(printer_position(3), 3);
    EXPECT_EQ(printer_page().cursor_row, 2);
    EXPECT_EQ(printer_page().cursor_column, 3);
}

TEST_F(PrinterTest, TheSpoolerGetsTheFile) {
    fs::path arguments = root / "spooler-arguments";
    {
        // The script writes to a .part file and then renames it, so the polling loop never reads a
        // half-written line. The wait allows up to five seconds because the spooler runs
        // separately. The expected line is "--", which ends the options, followed by the file
        // path.
        std::ofstream script(bin / "lp");
        script << "#!/bin/sh\necho \"$@\" > " << arguments.string() << ".part\n/bin/mv " << arguments.string()
               << ".part " << arguments.string() << "\n";
    }
    chmod((bin / "lp").c_str(), 0755);
    printer("page\f", 0);
    ASSERT_EQ(printouts().size(), 1u);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!fs::exists(arguments) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream file(arguments);
    std::string line;
    std::getline(file, line);
    EXPECT_EQ(line, "-- " + printouts()[0]);
}

// While printer_busy is 1, the statement thread must wait: it neither sets printer_active nor
// creates a page. Clearing printer_busy lets it go on and print.
TEST_F(PrinterTest, ThePrinterStatementWaitsForTheHandOver) {
    print_state.printer_busy.store(1);
    std::thread statement([] { printer("late", 0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(print_state.printer_active.load(), 0);
    EXPECT_EQ(print_state.printer_page.load(), 0);
    print_state.printer_busy.store(0);
    statement.join();
    EXPECT_NE(print_state.printer_page.load(), 0);
    EXPECT_EQ(print_state.printer_page_dirty.load(), 1);
}

}  // namespace
