#pragma once

#include "virtual-module/VirtualModule.h"

#include <atomic>
#include <memory>
#include <vector>

// Several software modules plugged into one computer, each with its own flash and its own ports:
// the computer lists the ports of the modules plugged in, one module after the other, and a module
// can be unplugged and plugged in again; what is sent to an unplugged module, also through a port
// opened before, goes nowhere. A port's identifier carries its module's place, so that two
// modules' ports never share one.
class ModulesSideBySide final : public MidiPorts
{
public:
    // One module for each of these settings, all plugged in.
    explicit ModulesSideBySide (std::vector<VirtualModuleSettings> settings)
    {
        for (auto& one : settings)
        {
            modules.push_back (std::make_unique<VirtualModule> (std::move (one)));
            present.push_back (std::make_shared<std::atomic<bool>> (true));
        }
    }

    // Modules that differ only by these names.
    static std::vector<VirtualModuleSettings> named (const juce::StringArray& names, const VirtualModuleSettings& common = {})
    {
        std::vector<VirtualModuleSettings> settings;

        for (const auto& name : names)
        {
            settings.push_back (common);
            settings.back().name = name;
        }

        return settings;
    }

    VirtualModule& module (int index) { return *modules.at ((std::size_t) index); }
    int size() const noexcept { return (int) modules.size(); }

    // An unplugged module's ports are listed no more and cannot be opened.
    void setPluggedIn (int index, bool pluggedIn) { *present.at ((std::size_t) index) = pluggedIn; }

    juce::Array<juce::MidiDeviceInfo> listInputs() override
    {
        return listed ([] (VirtualModule& m) { return m.getPorts().listInputs(); });
    }

    juce::Array<juce::MidiDeviceInfo> listOutputs() override
    {
        return listed ([] (VirtualModule& m) { return m.getPorts().listOutputs(); });
    }

    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, MidiInputPortCallback& callback) override
    {
        const auto index = moduleOf (identifier);
        return index >= 0 ? module (index).getPorts().openInput (innerIdentifier (identifier), callback) : nullptr;
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        const auto index = moduleOf (identifier);

        if (index < 0)
            return nullptr;

        auto inner = module (index).getPorts().openOutput (innerIdentifier (identifier));
        return inner != nullptr ? std::make_unique<Unpluggable> (std::move (inner), present[(std::size_t) index]) : nullptr;
    }

private:
    struct Unpluggable final : public MidiOutputPort
    {
        Unpluggable (std::unique_ptr<MidiOutputPort> innerToUse, std::shared_ptr<std::atomic<bool>> pluggedInToUse)
            : inner (std::move (innerToUse)), pluggedIn (std::move (pluggedInToUse)) {}

        juce::MidiDeviceInfo getDeviceInfo() const override { return inner->getDeviceInfo(); }

        void sendMessageNow (const juce::MidiMessage& message) override
        {
            if (*pluggedIn)
                inner->sendMessageNow (message);
        }

        void stopBackgroundThread() override { inner->stopBackgroundThread(); }

        std::unique_ptr<MidiOutputPort> inner;
        std::shared_ptr<std::atomic<bool>> pluggedIn;
    };

    template <typename ListOfOne>
    juce::Array<juce::MidiDeviceInfo> listed (ListOfOne listOfOne)
    {
        juce::Array<juce::MidiDeviceInfo> all;

        for (int i = 0; i < size(); ++i)
        {
            if (! *present[(std::size_t) i])
                continue;

            for (auto info : listOfOne (module (i)))
            {
                info.identifier = juce::String (i) + "/" + info.identifier;
                all.add (info);
            }
        }

        return all;
    }

    // The module a listed identifier belongs to, while it is plugged in; -1 otherwise.
    int moduleOf (const juce::String& identifier) const
    {
        const auto index = identifier.upToFirstOccurrenceOf ("/", false, false).getIntValue();
        const auto known = identifier.contains ("/") && index >= 0 && index < (int) modules.size();
        return known && *present[(std::size_t) index] ? index : -1;
    }

    static juce::String innerIdentifier (const juce::String& identifier)
    {
        return identifier.fromFirstOccurrenceOf ("/", false, false);
    }

    std::vector<std::unique_ptr<VirtualModule>> modules;
    std::vector<std::shared_ptr<std::atomic<bool>>> present;
};
