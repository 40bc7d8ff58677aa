/*
 * Exercises an allocator that records the file and line of its blocks and of registered objects,
 * and the report made from these records. An allocation or addClassAddrEx() adds a record, the
 * matching free or removal takes it out, and a free that finds no record becomes a warning.
 * takeAllocationReport() gives the warnings, then the remaining records as leaks, and empties
 * both. This state outlives a single test, so tests that leave warnings or records take the report
 * before they end.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Util/velmora_mem.h"
#include "support/AllocationReport.h"

namespace {

using test_support::takeAllocationReport;

// Headings of the two report parts. Both are printed even when nothing follows them, so an empty
// report has two lines and the first entry after them is at index 2.
const std::string kWarn = "-------------mem warn-------------";
const std::string kLeak = "-------------mem leak-------------";

TEST(TrackedAllocator, BlocksAreZeroFilledAndSizesBelowOneGiveNull) {
    EXPECT_EQ(velmora_mallocEx(0, "t", 1), nullptr);
    EXPECT_EQ(velmora_mallocEx(-5, "t", 2), nullptr);
    auto* p = static_cast<unsigned char*>(velmora_mallocEx(64, "t", 3));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0) << i;
    velmora_freeEx(p, "t", 4);
}

TEST(TrackedAllocator, ReportNamesWarningsAndLeaksInOrder) {
    struct Case {
        const char* name;
        // A plain function pointer, so the actions cannot capture. Blocks that must be released
        // after the report are handed out through keep.
        void (*act)(std::vector<void*>& keep);
        std::vector<std::string> report;
    };
    // These objects serve merely as addresses to register. They are static so that the lambdas can
    // name them without a capture.
    static int objA = 0;
    static int objB = 0;
    const std::vector<Case> cases = {
        {"nothing", [](std::vector<void*>&) {}, {kWarn, kLeak}},
        {"null frees and removals add nothing",
         [](std::vector<void*>&) {
             velmora_freeEx(nullptr, "t", 1);
             removeClassAddrEx(nullptr, "t", 2);
         },
         {kWarn, kLeak}},
        {"removal of an unknown object",
         [](std::vector<void*>&) { removeClassAddrEx(&objA, "Classes/Scene/X", 9); },
         {kWarn, "freed the address without malloc at: FILE:Classes/Scene/X,LINE:9", kLeak}},
        {"object registered twice keeps the second record",
         [](std::vector<void*>&) {
             addClassAddrEx(&objA, "Classes/A", 1);
             addClassAddrEx(&objA, "Classes/B", 2);
         },
         {kWarn,
          "the address is in use where another malloc happend at: FILE:Classes/B,LINE:2; before use at: "
          "FILE:Classes/A,LINE:1",
          kLeak, "FILE:Classes/B,LINE:2"}},
        {"leaks listed by ascending address",
         [](std::vector<void*>&) {
             // Registers the higher address first, so a report in order of registration would list
             // High before Low and fail.
             addClassAddrEx(&objA < &objB ? &objB : &objA, "Classes/High", 2);
             addClassAddrEx(&objA < &objB ? &objA : &objB, "Classes/Low", 1);
         },
         {kWarn, kLeak, "FILE:Classes/Low,LINE:1", "FILE:Classes/High,LINE:2"}},
        {"unfreed string copy names its place",
         [](std::vector<void*>& keep) { keep.push_back(getStringCopy("ab")); },
         {kWarn, kLeak, "FILE:Classes/Util/Utils,LINE:503"}},
    };
    // Declares the bad frees below as intended. Without it in scope, a removal of an unknown
    // address fails the test.
    test_support::BadFreesExpected onPurpose;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<void*> keep;
        c.act(keep);
        EXPECT_EQ(takeAllocationReport(), c.report);
        EXPECT_EQ(takeAllocationReport(), (std::vector<std::string>{kWarn, kLeak})) << "the report empties both";
        // The report has dropped the records but not the memory, so the copies are released
        // directly.
        for (void* p : keep) std::free(p);
    }
}

// A pointer without a record is left alone, since the allocator cannot know who owns it. The text
// is still readable afterwards and the test itself has to free the block.
TEST(TrackedAllocator, FreeingAnUnrecordedBlockWarnsAndKeepsIt) {
    auto* foreign = static_cast<char*>(std::malloc(8));
    std::strcpy(foreign, "intact");
    test_support::BadFreesExpected onPurpose;
    velmora_freeEx(foreign, "Classes/Net/velmora_protocal", 12);
    EXPECT_EQ(onPurpose.count(), 1);
    EXPECT_STREQ(foreign, "intact") << "the block was not released";
    EXPECT_EQ(takeAllocationReport(),
              (std::vector<std::string>{kWarn, "freed the address without malloc at: FILE:Classes/Net/velmora_protocal,LINE:12",
                                        kLeak}));
    std::free(foreign);
}

TEST(TrackedAllocator, DoubleFreeWarnsInsteadOfReleasingTwice) {
    void* p = velmora_mallocEx(16, "t", 1);
    test_support::BadFreesExpected onPurpose;
    velmora_freeEx(p, "t", 2);
    // The first free removed the record, so this one finds none and stops at a warning, naming the
    // place of the second free.
    velmora_freeEx(p, "Classes/Again", 3);  // ASan would report a double free here
    EXPECT_EQ(onPurpose.count(), 1);
    EXPECT_EQ(takeAllocationReport(),
              (std::vector<std::string>{kWarn, "freed the address without malloc at: FILE:Classes/Again,LINE:3", kLeak}));
}

// The product only warns; a test that frees a block twice, or frees what was never
// allocated, fails where it does it, whatever it later does with the report.
TEST(TrackedAllocator, ABadFreeFailsTheTestThatDoesIt) {
    // Both are static because the statement inside EXPECT_NONFATAL_FAILURE cannot use local
    // variables that are not.
    static void* block = nullptr;
    static int foreign = 0;
    EXPECT_NONFATAL_FAILURE(
        {
            block = velmora_mallocEx(16, "t", 1);
            velmora_freeEx(block, "t", 2);
            velmora_freeEx(block, "Classes/Twice", 3);
        },
        "(freed twice?) at Classes/Twice:3");
    EXPECT_NONFATAL_FAILURE(removeClassAddrEx(&foreign, "Classes/Never", 4), "at Classes/Never:4");
    takeAllocationReport();  // the two warnings, checked above
}

// The exit report is printed while the screens still live: what it listed may be freed
// after it, once, without a warning; a second free is still one.
TEST(TrackedAllocator, WhatTheReportListedMayBeFreedOnceAfterIt) {
    static int object = 0;
    void* block = velmora_mallocEx(16, "Classes/Late", 1);
    addClassAddrEx(&object, "Classes/LateObject", 2);
    // Two headings and two leaks: the block and the object.
    EXPECT_EQ(takeAllocationReport().size(), 4u);
    velmora_freeEx(block, "t", 3);  // released: ASan would report the block as leaked otherwise
    removeClassAddrEx(&object, "t", 4);
    EXPECT_EQ(takeAllocationReport(), (std::vector<std::string>{kWarn, kLeak}));
    // Created after the two permitted frees on purpose: if either of them counted as bad, it would
    // fail the test.
    test_support::BadFreesExpected onPurpose;
    removeClassAddrEx(&object, "Classes/Again", 5);
    EXPECT_EQ(onPurpose.count(), 1);
    takeAllocationReport();
}

TEST(TrackedAllocator, LongPathsAreCutTo255Characters) {
    std::string path(400, 'a');
    // The string's own address is the key here and its content the path. The record is never
    // removed by hand; taking the report clears it.
    addClassAddrEx(&path, path.c_str(), 1);
    std::vector<std::string> report = takeAllocationReport();
    ASSERT_EQ(report.size(), 3u);
    // "FILE:" takes 5 of the 255 characters, which leaves 250 for the path and none for the line
    // number.
    EXPECT_EQ(report[2], "FILE:" + std::string(250, 'a')) << "255 characters, the line ending cut off";
}

TEST(TrackedAllocator, StringCopyHasTwoZeroBytesAndEmptyGivesNull) {
    EXPECT_EQ(getStringCopy(""), nullptr);
    EXPECT_EQ(getStringCopy(nullptr), nullptr);
    char* s = getStringCopy("ab");
    ASSERT_NE(s, nullptr);
    // Compares 4 bytes: the two letters and both zeros behind them.
    EXPECT_EQ(std::memcmp(s, "ab\0\0", 4), 0);
    velmora_freeEx(s, "t", 1);
    EXPECT_EQ(velmora_strlen(nullptr), 0);
    EXPECT_EQ(velmora_strlen("abc"), 3);
}

TEST(TrackedAllocator, ExhaustedHeapGivesNullAndRecordsNothing) {
    // Makes every heap request fail. The previous allocator must be put back before the test ends,
    // or later allocations would get null as well.
    VelmoraHeapAlloc previous = velmora_setHeapAllocator([](size_t) -> void* { return nullptr; });
    EXPECT_EQ(velmora_mallocEx(8, "t", 1), nullptr);
    EXPECT_EQ(getStringCopy("ab"), nullptr);
    velmora_setHeapAllocator(previous);
}

TEST(TrackedAllocator, MacrosNameTheProjectRelativeFile) {
    // The next line has to stay directly below this one, because it computes the expected line
    // number as its own less one. The reported name is relative to the project and has no
    // extension.
    void* p = VELMORA_MALLOC(4);
    int line = __LINE__ - 1;
    std::vector<std::string> report = takeAllocationReport();
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report[2], "FILE:tests/Util/TrackedAllocatorTest,LINE:" + std::to_string(line));
    std::free(p);
}

} // namespace
