#pragma once

#include "FunctionFsDescriptors.h"

#include <atomic>
#include <string>
#include <thread>

// The device's ep0 on a mounted FunctionFS: writes the descriptors and the strings, which makes
// the endpoint files appear, then takes the gadget's events. The class requests it does not know
// are stalled, as a device without such controls does.
class FunctionFsControl final
{
public:
    explicit FunctionFsControl (const std::string& functionFsFolder);
    ~FunctionFsControl();

    bool isOpen() const noexcept { return control >= 0; }

    // Writes the descriptors of the layout; false when FunctionFS refuses them, with the refusal
    // in getProblem(). After a refusal ep0 is opened again, so another layout may be written.
    bool writeDescriptors (FunctionFsDescriptors::Layout layout);

    // Writes the strings and starts taking events; false when refused.
    bool writeStringsAndStart (const std::string& interfaceName);

    const std::string& getProblem() const noexcept { return problem; }

private:
    void takeEvents();
    void takeEventsUntilEnd();
    bool reopen();

    const std::string folder;
    std::string problem;
    int control = -1;
    std::atomic<bool> ending { false };
    std::atomic<bool> eventsEnded { false };
    std::thread events;
};
