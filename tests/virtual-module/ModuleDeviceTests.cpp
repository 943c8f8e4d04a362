#include "HostMessages.h"

#include "virtual-module/ModuleDevice.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// The device's rules, one message at a time, with messages made by the host's encoder.

namespace
{
using HostMessages::Bytes;
using HostMessages::pattern;
using Kind = ModuleDevice::Answer::Kind;

constexpr int refusalCode = 1;
constexpr juce::uint32 imageWord = 0x5010000;  // the start of sector 1281
constexpr juce::uint32 sectorWords = 0x10000;
constexpr juce::uint32 flashWords = 0x6000000;

// The host's side of the wire, sending one message at a time to a device of its own.
struct DeviceUnderTest
{
    explicit DeviceUnderTest (int flashCheckCode = 0)
        : device (flashCheckCode, refusalCode)
    {
    }

    ModuleDevice::Answer send (const Bytes& message) { return device.handle (message.data(), message.size()); }

    ModuleDevice::Answer identify (int port) { return send (HostMessages::identify (port)); }
    ModuleDevice::Answer beginLoader() { return send (HostMessages::beginLoader()); }
    ModuleDevice::Answer flashCheck() { return send (HostMessages::flashCheck()); }
    ModuleDevice::Answer erase (juce::uint32 word) { return send (HostMessages::eraseSector (word)); }
    ModuleDevice::Answer beginWrite (juce::uint32 word) { return send (HostMessages::beginFlashWrite (word)); }
    ModuleDevice::Answer chunk (const Bytes& data) { return send (HostMessages::dataChunk (data)); }

    // The product's loader, whose map gives the flash 1536 sectors of 128 KiB.
    void loadLoader (const Bytes& loader = HostMessages::productLoader())
    {
        beginLoader();
        ASSERT_EQ (chunk (loader).value, 0);
    }

    Bytes flashAt (juce::uint64 byteAddress, std::size_t size) const
    {
        Bytes bytes (size);
        device.getFlash().read (byteAddress, bytes.data(), size);
        return bytes;
    }

    ModuleDevice device;
};

class ModuleDeviceTest : public testing::Test,
                         protected DeviceUnderTest
{
protected:
    static void expectStatus (ModuleDevice::Answer answer, int code)
    {
        EXPECT_EQ (answer.kind, Kind::statusReply);
        EXPECT_EQ (answer.value, code);
    }

    static void expectNoAnswer (ModuleDevice::Answer answer)
    {
        EXPECT_EQ (answer.kind, Kind::none);
    }
};
} // namespace

TEST_F (ModuleDeviceTest, Identify_IsAnsweredWithThePortNumberReceived)
{
    for (const int port : { 0, 3, 127 })
    {
        const auto answer = identify (port);
        EXPECT_EQ (answer.kind, Kind::identifyReply);
        EXPECT_EQ (answer.value, port);
    }

    EXPECT_TRUE (device.getProtocolErrors().isEmpty());
}

TEST_F (ModuleDeviceTest, ChunksAfterBeginLoader_AreTheLoader_AndANewBeginReplacesIt)
{
    expectNoAnswer (beginLoader());
    expectStatus (chunk (pattern (1)), 0);
    expectStatus (chunk (pattern (2)), 0);

    auto expected = pattern (1);
    const auto second = pattern (2);
    expected.insert (expected.end(), second.begin(), second.end());
    EXPECT_EQ (Bytes ((const juce::uint8*) device.getLoader().getData(),
                      (const juce::uint8*) device.getLoader().getData() + device.getLoader().getSize()),
               expected);

    beginLoader();
    expectStatus (chunk (pattern (3)), 0);
    EXPECT_EQ (device.getLoader(), juce::MemoryBlock (pattern (3).data(), SysEx::kChunkSize));
    EXPECT_TRUE (device.getProtocolErrors().isEmpty());
}

TEST_F (ModuleDeviceTest, FlashCheck_IsAnsweredWithTheConfiguredCode)
{
    loadLoader();
    expectStatus (flashCheck(), 0);

    DeviceUnderTest unsupportedFlash { 5 };
    unsupportedFlash.loadLoader();
    expectStatus (unsupportedFlash.flashCheck(), 5);
}

TEST_F (ModuleDeviceTest, FlashWrite_PutsChunkKAtTheAddressPlusKTimes2048Words)
{
    loadLoader();
    expectStatus (erase (imageWord), 0);
    expectNoAnswer (beginWrite (imageWord));

    for (juce::uint8 k = 0; k < 3; ++k)
        expectStatus (chunk (pattern (k)), 0);

    for (juce::uint8 k = 0; k < 3; ++k)
        EXPECT_EQ (flashAt (0xA020000 + k * 4096u, 4096), pattern (k)) << "chunk " << (int) k;

    EXPECT_EQ (flashAt (0xA020000 + 3 * 4096u, 4096), Bytes (4096, 0xFF));
    EXPECT_TRUE (device.getProtocolErrors().isEmpty());
}

TEST_F (ModuleDeviceTest, EraseSector_SetsItsWholeSectorToFFAndNoOther)
{
    loadLoader();
    constexpr juce::uint64 sectorBytes = 0x20000;
    constexpr juce::uint64 sectorStart = 0xA020000;

    // Write the last chunk of the sector before, the whole sector, and the first chunk after.
    erase (imageWord - sectorWords);
    erase (imageWord);
    erase (imageWord + sectorWords);
    beginWrite (imageWord - 2048);

    for (int k = 0; k < 34; ++k)
        expectStatus (chunk (pattern ((juce::uint8) k)), 0);

    expectStatus (erase (imageWord), 0);

    EXPECT_EQ (flashAt (sectorStart, sectorBytes), Bytes (sectorBytes, 0xFF));
    EXPECT_EQ (flashAt (sectorStart - 4096, 4096), pattern (0));
    EXPECT_EQ (flashAt (sectorStart + sectorBytes, 4096), pattern (33));
    EXPECT_EQ (device.getErasedSectors(), (std::vector<int> { 1280, 1281, 1282, 1281 }));
}

TEST_F (ModuleDeviceTest, FlashNotErasedSinceTheStart_HoldsEarlierContentAndTakesNoMemory)
{
    const auto sector = flashAt (0xA020000, 4096);
    const auto nextSector = flashAt (0xA040000, 4096);
    EXPECT_LT (std::count (sector.begin(), sector.end(), 0xFF), 64) << "earlier content is seldom 0xFF";
    EXPECT_NE (nextSector, sector) << "each place holds content of its own";
    EXPECT_EQ (device.getFlash().allocatedPageCount(), 0u);

    loadLoader();
    erase (imageWord);

    EXPECT_EQ (device.getFlash().allocatedPageCount(), 0x20000u / SparseFlash::pageSize);
    EXPECT_EQ (flashAt (0xA020000, 0x20000), Bytes (0x20000, 0xFF));
    EXPECT_EQ (flashAt (0xA040000, 4096), nextSector) << "the next sector keeps its content";
}

TEST_F (ModuleDeviceTest, ChunkAcrossTwoSectors_IsWrittenIntoBoth)
{
    loadLoader();
    erase (imageWord);
    erase (imageWord + sectorWords);
    beginWrite (imageWord + sectorWords - 1024);

    expectStatus (chunk (pattern (4)), 0);
    EXPECT_EQ (flashAt (0xA040000 - 2048, 4096), pattern (4));
}

TEST_F (ModuleDeviceTest, ErasingAgain_AllowsWritingAgain)
{
    loadLoader();

    for (int round = 0; round < 2; ++round)
    {
        expectStatus (erase (imageWord), 0);
        beginWrite (imageWord);
        expectStatus (chunk (pattern ((juce::uint8) round)), 0);
    }

    EXPECT_EQ (flashAt (0xA020000, 4096), pattern (1));
    EXPECT_TRUE (device.getProtocolErrors().isEmpty());
}

TEST_F (ModuleDeviceTest, WhatTheDeviceCannotDo_IsRefusedAndKeptAsAProtocolError)
{
    struct Case
    {
        const char* name;
        std::function<ModuleDevice::Answer (DeviceUnderTest&)> run;
        bool answered;           // whether the message expects a status reply
        const char* errorText;   // part of the last protocol error
        int errors = 1;
    };

    const Case cases[] = {
        { "chunk without a begin", [] (auto& t) { return t.chunk (pattern (0)); }, true, "without BeginLoader or BeginFlashWrite" },
        { "flash check before a loader", [] (auto& t) { return t.flashCheck(); }, true, "FlashCheck before a loader" },
        { "erase before a loader", [] (auto& t) { return t.erase (imageWord); }, true, "EraseSector before a loader" },
        // The begin message is refused as well, so the chunk has no begin.
        { "write before a loader",
          [] (auto& t) { t.beginWrite (imageWord); return t.chunk (pattern (0)); },
          true, "without BeginLoader", 2 },
        { "erase past the flash",
          [] (auto& t) { t.loadLoader(); return t.erase (flashWords); },
          true, "word 0x6000000 lies outside the flash, words 0x0-0x5FFFFFF" },
        { "erase inside a sector",
          [] (auto& t) { t.loadLoader(); return t.erase (imageWord + 0x8000); },
          true, "word 0x5018000 is not the start of a sector" },
        { "write running past the flash",
          [] (auto& t) { t.loadLoader(); t.beginWrite (flashWords - 1024); return t.chunk (pattern (0)); },
          true, "(bytes 0xBFFF800-0xC0007FF) lies outside the flash, words 0x0-0x5FFFFFF" },
        { "second chunk past the flash",
          [] (auto& t)
          {
              t.loadLoader();
              t.erase (flashWords - sectorWords);
              t.beginWrite (flashWords - 2048);
              t.chunk (pattern (0));
              return t.chunk (pattern (1));
          },
          true, "chunk 1 at word 0x6000000" },
        { "write into a sector not erased since the start",
          [] (auto& t) { t.loadLoader(); t.beginWrite (imageWord); return t.chunk (pattern (0)); },
          true, "byte 0xA020000 of sector 1281 was not erased since the module started" },
        { "erase that is a sector start in another map only",
          [] (auto& t) { t.loadLoader (HostMessages::loaderWithMap ({ { 256, 4 } })); return t.erase (0x10000); },
          true, "word 0x10000 is not the start of a sector (sector 0 starts at word 0x0)" },
        { "erase past the loader's map",
          [] (auto& t) { t.loadLoader (HostMessages::loaderWithMap ({ { 256, 4 } })); return t.erase (0x80000); },
          true, "word 0x80000 lies outside the flash, words 0x0-0x7FFFF" },
        { "write over bytes written since the last erase",
          [] (auto& t)
          {
              t.loadLoader();
              t.erase (imageWord);
              t.beginWrite (imageWord);
              t.chunk (pattern (0));
              t.beginWrite (imageWord + 1024);
              return t.chunk (pattern (1));
          },
          true, "byte 0xA020800 of sector 1281 was written since the sector was last erased" },
        { "chunk of the wrong length",
          [] (auto& t)
          {
              t.loadLoader();
              auto message = HostMessages::dataChunk (pattern (0));
              message.resize (message.size() - 8);
              message.back() = SysEx::kSysExEnd;
              return t.send (message);
          },
          true, "DataChunk of 4681 bytes is malformed" },
        { "unknown command",
          [] (auto& t) { return t.send (Bytes { 0xF0, 0x00, 0x20, 0x54, 0x7D, 0x06, 0xF7 }); },
          false, "unknown command 0x6" },
        { "flash write in an unknown mode",
          [] (auto& t)
          {
              t.loadLoader();
              auto message = HostMessages::beginFlashWrite (imageWord);
              message[10] = 0x01;
              return t.send (message);
          },
          false, "BeginFlashWrite in unknown mode 0x1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DeviceUnderTest fresh;
        const auto answer = c.run (fresh);

        if (c.answered)
            expectStatus (answer, refusalCode);
        else
            expectNoAnswer (answer);

        const auto& errors = fresh.device.getProtocolErrors();
        ASSERT_EQ (errors.size(), c.errors);
        EXPECT_TRUE (errors[errors.size() - 1].contains (c.errorText)) << errors[errors.size() - 1];
    }
}

// A host that erases the first sector of a write and not the second is caught at the first chunk
// that reaches the second: the module refuses it and writes none of it.
TEST_F (ModuleDeviceTest, HostThatSkipsAnErase_IsRefusedAtTheFirstChunkInTheUnerasedSector)
{
    loadLoader();
    const auto secondSectorBefore = flashAt (0xA040000, 4096);
    expectStatus (erase (imageWord), 0);
    expectNoAnswer (beginWrite (imageWord));

    for (int k = 0; k < 32; ++k)
        expectStatus (chunk (pattern ((juce::uint8) k)), 0);

    expectStatus (chunk (pattern (32)), refusalCode);

    EXPECT_EQ (flashAt (0xA040000, 4096), secondSectorBefore);
    ASSERT_EQ (device.getProtocolErrors().size(), 1);
    EXPECT_TRUE (device.getProtocolErrors()[0].contains ("chunk 32 at word 0x5020000")) << device.getProtocolErrors()[0];
    EXPECT_TRUE (device.getProtocolErrors()[0].contains ("sector 1282 was not erased since the module started"));
}

// The sectors are the loader's: a map of 64 KiB sectors lets the module erase at every 64 KiB,
// and only there.
TEST_F (ModuleDeviceTest, SectorsComeFromTheLoadersMap)
{
    loadLoader (HostMessages::loaderWithMap ({ { 64, 2 }, { 128, 1 } }));

    expectStatus (erase (0x8000), 0);          // 64 KiB: the second sector
    expectStatus (erase (0x10000), 0);         // 128 KiB: the third, the last
    expectStatus (erase (0x18000), refusalCode);  // inside the third
    expectStatus (erase (0x20000), refusalCode);  // 256 KiB: past the end

    EXPECT_EQ (device.getErasedSectors(), (std::vector<int> { 1, 2 }));
    EXPECT_EQ (flashAt (0x10000, 0x30000), Bytes (0x30000, 0xFF));
    EXPECT_NE (flashAt (0, 0x10000), Bytes (0x10000, 0xFF)) << "the first sector was not erased";
}

TEST_F (ModuleDeviceTest, RefusedWrite_ChangesNothing)
{
    loadLoader();
    erase (imageWord);
    beginWrite (imageWord + 2048);
    chunk (pattern (1));

    // Bytes 0xA020800 to 0xA0217FF: the second half overlaps the chunk just written.
    beginWrite (imageWord + 1024);
    expectStatus (chunk (Bytes (4096, 0x00)), refusalCode);

    EXPECT_EQ (flashAt (0xA020000, 4096), Bytes (4096, 0xFF));
    EXPECT_EQ (flashAt (0xA021000, 4096), pattern (1));
}

TEST_F (ModuleDeviceTest, OtherDevicesMessages_AreNeitherAnsweredNorErrors)
{
    expectNoAnswer (send (Bytes { 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7 }));
    expectNoAnswer (send (Bytes { 0x90, 0x3C, 0x64 }));
    EXPECT_TRUE (device.getProtocolErrors().isEmpty());
}
