// The real program's window beside `wavtransfer module`, on the sequencer stand-in and Xvfb: what
// a user without the hardware sees from "Connected to the Module !" to "Program finished".

// GoogleTest and JUCE come before Xlib, whose macros (None, Bool, Status) would break them.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "compat/JuceFont.h"
#include "link/job/StatusReaction.h"
#include "link/ports/ComputerMidiPorts.h"
#include "support/FlashComparison.h"
#include "support/ModuleProcess.h"
#include "support/ProgramUnderTest.h"
#include "support/StackDumpingTimeLimit.h"
#include "support/TemporaryFolder.h"
#include "support/XDisplay.h"
#include "support/XDndSource.h"

#include <X11/keysym.h>
#include <alsa/asoundlib.h>
#include <csignal>
#include <sys/stat.h>

namespace
{
const std::string windowTitle = "Torvesk Wav Transfer";

// Where the window shows what the user looks at, as the window lays it out.
const juce::Rectangle<int> statusLine (8, 8, 336, 24);
const juce::Rectangle<int> progressBar (8, 304, 448, 24);
const juce::Point<int> sendToModule (488 + 64, 88 + 12);
const juce::Point<int> table (200, 140);

// The status line's text is drawn in blue; these are the pixels that carry it.
std::vector<bool> textPixels (const std::vector<unsigned long>& pixels)
{
    std::vector<bool> mask;

    for (const auto pixel : pixels)
    {
        const int r = (int) ((pixel >> 16) & 0xFF), g = (int) ((pixel >> 8) & 0xFF), b = (int) (pixel & 0xFF);
        mask.push_back (b > 150 && b - r > 60 && b - g > 60);
    }

    return mask;
}

// The status line as the window draws it: 19.3-point regular type in 0x0049FC, left-aligned, on
// the window's light blue. Each status sets the text without the line feed that the first one
// has, which matters to a text that only fits squeezed.
std::vector<bool> renderedStatusLine (const juce::String& text)
{
    juce::Label label ({}, text);
    label.setFont (compat::makeFont (19.3f).withTypefaceStyle ("Regular"));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setColour (juce::Label::textColourId, juce::Colour (0xff0049fc));
    label.setBounds (statusLine.withZeroOrigin());

    juce::Image image (juce::Image::RGB, statusLine.getWidth(), statusLine.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff93ddfc));
        label.paintEntireComponent (g, false);
    }

    std::vector<unsigned long> pixels;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            pixels.push_back (image.getPixelAt (x, y).getARGB() & 0xFFFFFF);

    return textPixels (pixels);
}

// The share of text pixels two drawings have in common (1 for the same text).
double overlap (const std::vector<bool>& a, const std::vector<bool>& b)
{
    int both = 0, either = 0;

    for (std::size_t i = 0; i < std::min (a.size(), b.size()); ++i)
    {
        both += (a[i] && b[i]) ? 1 : 0;
        either += (a[i] || b[i]) ? 1 : 0;
    }

    return either == 0 ? 0.0 : (double) both / either;
}

bool showsStatusLine (XDisplay& x, Window window, const juce::String& text)
{
    const auto shown = textPixels (x.capture (window, statusLine.getX(), statusLine.getY(), statusLine.getWidth(), statusLine.getHeight()));
    return overlap (shown, renderedStatusLine (text)) > 0.9;
}

// Whether the progress bar holds pixels of this colour.
bool progressShows (XDisplay& x, Window window, juce::uint32 colour)
{
    const auto wanted = colour & 0xFFFFFF;
    int matching = 0;

    for (const auto pixel : x.capture (window, progressBar.getX(), progressBar.getY(), progressBar.getWidth(), progressBar.getHeight()))
        matching += pixel == wanted ? 1 : 0;

    return matching > 20;
}

template <typename Condition>
bool waitUntil (Condition&& condition, int timeoutMs)
{
    for (int waited = 0; waited <= timeoutMs; waited += 20)
    {
        if (condition())
            return true;

        juce::Thread::sleep (20);
    }

    return false;
}
} // namespace

struct ModuleCase
{
    const char* name;
    juce::StringArray options;
};

void PrintTo (const ModuleCase& moduleCase, std::ostream* out) { *out << moduleCase.name; }

class WindowOnTheSequencer : public testing::TestWithParam<ModuleCase> {};

// The module as the software ports of another program, and behind a USB-MIDI interface's card,
// whose output the window writes through the card's raw MIDI device.
INSTANTIATE_TEST_SUITE_P (Modules, WindowOnTheSequencer,
                          testing::Values (ModuleCase { "SoftwarePorts", { "--reply-delay", "40" } },
                                           ModuleCase { "BehindAUsbCard", { "--card", "--link-rate", "usb" } }),
                          [] (const testing::TestParamInfo<ModuleCase>& moduleCase) { return std::string (moduleCase.param.name); });

TEST_P (WindowOnTheSequencer, SendToModule_ProgramsTheModuleProcessWithTheRedAndGreenBars)
{
    ASSERT_TRUE (runsOnAMidiSystem()) << needsAMidiSystem;
    XDisplay x;
    ASSERT_TRUE (x.isOpen()) << "this test needs an X display (run it under xvfb-run)";

    TemporaryFolder folder, home, runtime;
    ::chmod (runtime.get().getFullPathName().toRawUTF8(), 0700);
    ASSERT_TRUE (home.get().getChildFile (".config").createDirectory());

    // Slow answers, or a cable's pace, so that the erasing and the writing each last long enough
    // to be seen.
    const auto dump = folder / "flash.bin";
    auto options = GetParam().options;

    // The real kernel's USB MIDI gadget sets no cable's pace: slow answers instead.
    if (runsOnTheRealKernel() && ! options.contains ("--reply-delay"))
        options.addArray ({ "--reply-delay", "40" });

    ModuleProcess module (dump, options);
    ASSERT_TRUE (module.isReady()) << module.getOutput();

    ProgramUnderTest program (home.get(), runtime.get());
    const StackDumpingTimeLimit limit (240, [&] { return std::vector<pid_t> { program.pid(), module.program().pid() }; });

    const auto window = x.waitForWindowTitled (windowTitle, program.pid(), 20000);
    ASSERT_NE (window, 0u);
    XWarpPointer (x.get(), None, DefaultRootWindow (x.get()), 0, 0, 0, 0, 1, 1);
    XSync (x.get(), False);

    ASSERT_TRUE (waitUntil ([&] { return showsStatusLine (x, window, StatusText::connected); }, 20000))
        << "the status line never said \"Connected to the Module !\"; the module printed:\n" << module.getOutput();
    EXPECT_FALSE (showsStatusLine (x, window, StatusText::connecting)) << "the comparison tells the two texts apart";

    const juce::File examples (TORVESK_EXAMPLES_DIR);
    XDndSource source (x.get());
    ASSERT_TRUE (source.dropFiles (window, table.x, table.y, { examples.getChildFile ("bell.wav").getFullPathName().toStdString(),
                                                               examples.getChildFile ("pad.wav").getFullPathName().toStdString(),
                                                               examples.getChildFile ("pluck.wav").getFullPathName().toStdString() }));
    juce::Thread::sleep (300);

    x.click (window, sendToModule.x, sendToModule.y);

    bool sawRed = false, sawGreen = false;
    std::vector<Window> box;

    ASSERT_TRUE (waitUntil ([&]
    {
        sawRed = sawRed || progressShows (x, window, kErasingColour);
        sawGreen = sawGreen || progressShows (x, window, kWritingColour);

        box = x.viewableWindowsOf (program.pid());
        box.erase (std::remove (box.begin(), box.end(), window), box.end());
        return ! box.empty();
    }, 120000)) << "no box came; the module printed:\n" << module.getOutput();

    EXPECT_TRUE (sawRed) << "the red \"Erasing...\" bar was never shown";
    EXPECT_TRUE (sawGreen) << "the green \"Writing...\" bar was never shown";
    EXPECT_TRUE (module.getOutput().contains ("Write: begins at word 0x5010000")) << module.getOutput();

    // The box that ends the job; the program ends once it is closed.
    const auto image = home.get().getChildFile (".config/rwtemp.rom");
    EXPECT_TRUE (image.existsAsFile());
    EXPECT_EQ (module.stop(), 0) << module.getOutput();
    EXPECT_TRUE (flashDumpHoldsImage (dump, image)) << module.getOutput();

    // Return closes the box (it has the keyboard focus). The pointer rests outside the program's
    // windows and nothing else happens on the display afterwards: with no window manager there is
    // no other event to wake the program, which must end by itself.
    XWarpPointer (x.get(), None, DefaultRootWindow (x.get()), 0, 0, 0, 0, 1, 1);
    XSync (x.get(), False);
    juce::Thread::sleep (200);
    x.pressKey (XK_Return);

    ASSERT_TRUE (waitUntil ([&] { return x.viewableWindowsOf (program.pid()).size() < 2; }, 2000)) << "Return closed the box";
    EXPECT_EQ (program.waitForExit (2000), 0) << "the program ends within 2 s of the box of the finished job";
}

// Another program reads the module's card input raw, so that no answer of the module can reach
// the window: its status line says so at once, as it does for a held output, and the search goes
// on without a box. Once the other program lets go, the module is found as usual.
TEST (WindowBesideAHeldInput, StatusLineSaysSoWithoutABox_ThenConnectsOnceFreed)
{
    ASSERT_TRUE (runsOnAMidiSystem()) << needsAMidiSystem;
    XDisplay x;
    ASSERT_TRUE (x.isOpen()) << "this test needs an X display (run it under xvfb-run)";

    TemporaryFolder folder, home, runtime;
    ::chmod (runtime.get().getFullPathName().toRawUTF8(), 0700);
    ASSERT_TRUE (home.get().getChildFile (".config").createDirectory());

    ModuleProcess module (folder / "flash.bin", { "--card", "--link-rate", "usb" });
    ASSERT_TRUE (module.isReady()) << module.getOutput();

    juce::String device;
    {
        ComputerMidiPorts ports;

        for (const auto& info : ports.listOutputs())
            if (info.name.contains (ModuleProcess::defaultName))
                device = ports.routeOf (info, true).address;
    }

    ASSERT_TRUE (device.startsWith ("hw:")) << device;
    snd_rawmidi_t* holder = nullptr;
    ASSERT_EQ (snd_rawmidi_open (&holder, nullptr, device.toRawUTF8(), SND_RAWMIDI_NONBLOCK), 0);

    ProgramUnderTest program (home.get(), runtime.get());
    const StackDumpingTimeLimit limit (120, [&] { return std::vector<pid_t> { program.pid(), module.program().pid() }; });

    const auto window = x.waitForWindowTitled (windowTitle, program.pid(), 20000);
    ASSERT_NE (window, 0u);
    XWarpPointer (x.get(), None, DefaultRootWindow (x.get()), 0, 0, 0, 0, 1, 1);
    XSync (x.get(), False);

    EXPECT_LT (overlap (renderedStatusLine (StatusText::inputInUse), renderedStatusLine (StatusText::outputInUse)), 0.9)
        << "the comparison tells the held input's line from the held output's";

    ASSERT_TRUE (waitUntil ([&] { return showsStatusLine (x, window, StatusText::inputInUse); }, 20000))
        << "the status line never said the input is held; the module printed:\n" << module.getOutput();

    // Several searches go by, each of them refused the input again; none brings a box.
    bool boxCame = false;
    waitUntil ([&] { boxCame = boxCame || x.viewableWindowsOf (program.pid()).size() > 1; return boxCame; }, 4000);
    EXPECT_FALSE (boxCame);

    snd_rawmidi_close (holder);

    EXPECT_TRUE (waitUntil ([&] { return showsStatusLine (x, window, StatusText::connected); }, 20000))
        << "the module was not found once the input was free; the module printed:\n" << module.getOutput();
    EXPECT_EQ (x.viewableWindowsOf (program.pid()).size(), 1u) << "a box came";

    program.sendSignal (SIGTERM);
    EXPECT_EQ (program.waitForExit (10000), 0);
}
