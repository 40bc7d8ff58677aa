/*
 * Covers what rendering loads from: image headers, the texture cache, the property list reader and
 * the reference-counted containers. Header bytes from the fixtures are parsed directly and also
 * written as files, so the cache is tested both on real reads and on pictures that exist just in
 * its registry. Most failure cases open a fresh log capture before the call, because the rule
 * being checked is one log line for each failed load. The removal tests depend on who still holds
 * a reference, so the order in which holders let go matters there.
 */
#include <gtest/gtest.h>

#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/ImageHeader.h"
#include "eng/Log.h"
#include "eng/PlistReader.h"
#include "eng/RefInt.h"
#include "eng/RefMap.h"
#include "eng/RefString.h"
#include "eng/RefVector.h"
#include "eng/Sprite.h"
#include "eng/SpriteFrameCache.h"
#include "eng/TextureCache.h"
#include "support/ImageFixtures.h"

using namespace eng;

namespace {
// Takes its bytes by value, so the caller's buffer is untouched. The length must not exceed the
// input, or resize would pad with zeros instead of cutting.
std::vector<uint8_t> truncated(std::vector<uint8_t> b, size_t n) {
    b.resize(n);
    return b;
}
} // namespace

TEST(ImageHeader, ReadsSizesOnlyFromWellFormedHeaders) {
    auto jpegZeroWidth = fixtures::jpegHeader(0, 9);
    auto jpegBadLength = fixtures::jpegHeader(7, 9);
    // Byte 4 is the high byte of a big-endian length, so the segment now claims at least 0xFF00 =
    // 65280 bytes.
    jpegBadLength[4] = 0xFF;  // APP0 length runs past the end
    auto pngHuge = fixtures::pngHeader(0x7fffffff, 2);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // The PNG cut at 20 bytes still holds its width: 8 for the signature, 4 for the chunk
        // length, 4 for its type and 4 for the width. The height is missing, so the whole header
        // is refused. Marker 0xC4 lies among the frame markers by number but holds Huffman tables,
        // so it must not be read as a size.
        bool ok;
        uint32_t w, h;
    } cases[] = {
        {"png", fixtures::pngHeader(3, 5), true, 3, 5},
        {"png wide", fixtures::pngHeader(1024, 1), true, 1024, 1},
        {"jpeg baseline after APP0", fixtures::jpegHeader(7, 9), true, 7, 9},
        {"jpeg progressive", fixtures::jpegHeader(640, 480, 0xC2), true, 640, 480},
        {"png cut inside IHDR", truncated(fixtures::pngHeader(3, 5), 20), false, 0, 0},
        {"png absurd width", pngHuge, false, 0, 0},
        {"jpeg zero width", jpegZeroWidth, false, 0, 0},
        {"jpeg segment longer than file", jpegBadLength, false, 0, 0},
        {"jpeg cut inside frame header", truncated(fixtures::jpegHeader(7, 9), 26), false, 0, 0},
        {"jpeg huffman table is not a frame", fixtures::jpegHeader(7, 9, 0xC4), false, 0, 0},
        {"text", {'h', 'e', 'l', 'l', 'o'}, false, 0, 0},
        {"empty", {}, false, 0, 0},
    };
    for (const auto& c : cases) {
        uint32_t w = 0, h = 0;
        EXPECT_EQ(ImageHeader::readSize(c.bytes.data(), c.bytes.size(), w, h), c.ok) << c.name;
        // On a refusal only the return value is checked; the contents of w and h are left open.
        if (c.ok) {
            EXPECT_EQ(w, c.w) << c.name;
            EXPECT_EQ(h, c.h) << c.name;
        }
    }
}

TEST(TextureCache, LoadsSizesFromFilesAndRegistryAndLogsOneLinePerMissingPicture) {
    fixtures::TempResources res;
    res.write("gui/a.png", fixtures::pngHeader(40, 30));
    res.write("gui/b.jpg", fixtures::jpegHeader(64, 32));
    // The file exists and has a picture's extension, so this load fails on its contents and not on
    // its path.
    res.write("gui/broken.png", std::string("not a picture"));
    FileUtils::getInstance()->setResourceRoot(res.dir());
    auto* cache = TextureCache::getInstance();
    cache->registerImage("virtual/only.png", 12, 34);
    cache->registerFailure("gui/a_fails.png");

    struct Case {
        const char* name;
        bool ok;
        uint32_t w, h;
    } cases[] = {
        {"gui/a.png", true, 40, 30},        {"gui/b.jpg", true, 64, 32},  {"virtual/only.png", true, 12, 34},
        {"gui/missing.png", false, 0, 0},   {"gui/broken.png", false, 0, 0}, {"gui/a_fails.png", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        // Created anew for each picture, so the count of one line covers that picture alone.
        LogCapture logs;
        Texture2D* t = cache->addImage(c.name);
        ASSERT_EQ(t != nullptr, c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(t->getPixelsWide(), c.w) << c.name;
            EXPECT_EQ(t->getPixelsHigh(), c.h) << c.name;
            // The same pointer is expected, and the empty log afterwards covers this second call
            // too.
            EXPECT_EQ(cache->addImage(c.name), t) << "loaded once: " << c.name;
            EXPECT_TRUE(logs.lines().empty()) << c.name;
        } else {
            EXPECT_EQ(logs.lines().size(), 1u) << c.name;
        }
    }
    // Three of the seven names load; a failed one leaves no entry behind.
    EXPECT_EQ(cache->getTextureCount(), 3u);
    // Keys are full paths, not the names passed to addImage.
    EXPECT_EQ(cache->getCachedTextureKeys()[0], res.dir() + "gui/a.png");
}

TEST(TextureCache, RemoveUnusedDropsOnlyTexturesNothingElseHolds) {
    auto* cache = TextureCache::getInstance();
    cache->registerImage("kept_by_sprite.png", 8, 8);
    cache->registerImage("unused.png", 8, 8);
    cache->registerImage("sheet.png", 64, 64);
    // The RefPtr keeps the sprite, and through it the texture, alive across the first sweep.
    RefPtr<Sprite> sprite(Sprite::create("kept_by_sprite.png"));
    cache->addImage("unused.png");
    SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::create(cache->addImage("sheet.png")), "f.png");

    cache->removeUnusedTextures();
    EXPECT_EQ(cache->getTextureForKey("unused.png"), nullptr);
    EXPECT_NE(cache->getTextureForKey("kept_by_sprite.png"), nullptr);
    EXPECT_NE(cache->getTextureForKey("sheet.png"), nullptr) << "a cached frame still uses it";

    // Both remaining holders, the sprite and the cached frame, have to go before the second sweep
    // can empty the cache.
    sprite.reset();
    headless::step();
    SpriteFrameCache::getInstance()->removeSpriteFrameByName("f.png");
    cache->removeUnusedTextures();
    EXPECT_EQ(cache->getTextureCount(), 0u);
}

TEST(TextureCache, EngineResetEmptiesCacheAndRegistry) {
    auto* cache = TextureCache::getInstance();
    cache->registerImage("r.png", 2, 2);
    ASSERT_NE(cache->addImage("r.png"), nullptr);
    Director::getInstance()->reset();
    EXPECT_EQ(cache->getTextureCount(), 0u);
    LogCapture logs;
    // The picture existed only in the registry, so a null here shows that the reset cleared that
    // as well as the loaded textures.
    EXPECT_EQ(cache->addImage("r.png"), nullptr);
}

TEST(PlistReader, ReadsEveryValueKind) {
    const std::string doc = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>text</key><string>a\nb &amp; 中文</string>
  <key>count</key><integer>-42</integer>
  <key>ratio</key><real>0.5</real>
  <key>yes</key><true/>
  <key>no</key><false/>
  <key>empty</key><string></string>
  <key>list</key><array><integer>1</integer><string>two</string><dict><key>k</key><string>v</string></dict></array>
  <key>dangling</key>
</dict></plist>)";
    ValueMap m = PlistReader::getValueMapFromData(doc.data(), doc.size());
    // In a raw string the \n is a backslash and a letter, and the reader keeps both characters.
    // The entity &amp; is decoded.
    EXPECT_EQ(m["text"].asString(), "a\\nb & 中文");
    EXPECT_EQ(m["count"].asInt(), -42);
    EXPECT_DOUBLE_EQ(m["ratio"].asDouble(), 0.5);
    EXPECT_TRUE(m["yes"].asBool());
    EXPECT_FALSE(m["no"].asBool());
    EXPECT_EQ(m["empty"].asString(), "");
    ASSERT_EQ(m["list"].asValueVector().size(), 3u);
    EXPECT_EQ(m["list"].asValueVector()[1].asString(), "two");
    EXPECT_EQ(m["list"].asValueVector()[2].asValueMap().at("k").asString(), "v");
    // A key with no value after it reads as null and does not spoil the entries before it.
    EXPECT_TRUE(m["dangling"].isNull());
    EXPECT_EQ(m["count"].asString(), "-42");
    EXPECT_EQ(Value("17").asInt(), 17);
    EXPECT_TRUE(m["text"].asValueMap().empty()) << "a container read of a scalar is empty";
}

TEST(PlistReader, RefusesWhatIsNotAPropertyListWithOneLogLine) {
    std::string deep = "<plist>";
    for (int i = 0; i < 300; ++i) deep += "<array>";
    for (int i = 0; i < 300; ++i) deep += "</array>";
    deep += "</plist>";
    // The last two are well formed, but their root value is an array, so there is no dictionary to
    // return.
    const std::string cases[] = {
        "", "<plist><dict><key>a</key>", "<html><body/></html>", "<plist><array/></plist>", deep,
    };
    for (const auto& doc : cases) {
        LogCapture logs;
        // The message is cut to 40 characters because the nested document is 4515 long.
        EXPECT_TRUE(PlistReader::getValueMapFromData(doc.data(), doc.size()).empty()) << doc.substr(0, 40);
        EXPECT_EQ(logs.lines().size(), 1u) << doc.substr(0, 40);
    }
    LogCapture logs;
    EXPECT_TRUE(PlistReader::getValueMapFromFile("no/such.plist").empty());
    EXPECT_EQ(logs.lines().size(), 1u);
}

TEST(RefContainers, HoldOneReferenceOnEachElement) {
    RefPtr<RefMap<RefString>> map(RefMap<RefString>::create());
    RefString* a = RefString::create("a");
    RefString* b = RefString::create("b");
    map->setObject(a, "k");
    // One reference from creation and one from the map.
    EXPECT_EQ(a->getReferenceCount(), 2u);
    map->setObject(a, "k");
    EXPECT_EQ(a->getReferenceCount(), 2u) << "storing under its own key keeps one reference";
    map->setObject(b, "k");
    EXPECT_EQ(a->getReferenceCount(), 1u) << "replaced and released";
    EXPECT_EQ(map->objectForKey("k"), b);
    EXPECT_EQ(map->objectForKey("none"), nullptr);

    RefPtr<RefVector<RefInt>> vec(RefVector<RefInt>::create());
    RefInt* one = RefInt::create(1);
    vec->pushBack(one);
    vec->pushBack(RefInt::create(2));
    vec->pushBack(nullptr);
    // The null was ignored, so three pushes give two elements.
    EXPECT_EQ(vec->size(), 2u);
    EXPECT_EQ(vec->at(1)->getValue(), 2);
    // An index past the end gives null.
    EXPECT_EQ(vec->at(5), nullptr);
    EXPECT_EQ(one->getReferenceCount(), 2u);
    vec->eraseObject(one);
    // The creation reference remains, so the object can still be used after it is erased.
    EXPECT_EQ(one->getReferenceCount(), 1u);
    EXPECT_EQ(vec->indexOf(one), -1);
}
