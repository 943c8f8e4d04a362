#include "LinkStatusName.h"

#include "LinkStatus.h"

juce::String linkStatusName (int status)
{
    switch (status)
    {
        case LinkStatus::stepFinished: return "stepFinished";
        case LinkStatus::connected: return "connected";
        case LinkStatus::noModuleFound: return "noModuleFound";
        case LinkStatus::searching: return "searching";
        case LinkStatus::moreThanOneModule: return "moreThanOneModule";
        case LinkStatus::emptySectorMap: return "emptySectorMap";
        case LinkStatus::loaderStarted: return "loaderStarted";
        case LinkStatus::noOutputPort: return "noOutputPort";
        case LinkStatus::loaderAcknowledged: return "loaderAcknowledged";
        case LinkStatus::flashCheckFailed: return "flashCheckFailed";
        case LinkStatus::flashCheckPassed: return "flashCheckPassed";
        case LinkStatus::notSectorStart: return "notSectorStart";
        case LinkStatus::nothingToErase: return "nothingToErase";
        case LinkStatus::erasingBegins: return "erasingBegins";
        case LinkStatus::writeLengthChanged: return "writeLengthChanged";
        case LinkStatus::lengthBeyondFile: return "lengthBeyondFile";
        case LinkStatus::rangeShortened: return "rangeShortened";
        case LinkStatus::allErased: return "allErased";
        case LinkStatus::writingBegins: return "writingBegins";
        case LinkStatus::cannotOpenImage: return "cannotOpenImage";
        case LinkStatus::writeFinished: return "writeFinished";
        case LinkStatus::blockComplete: return "blockComplete";
        case LinkStatus::eraseProgress: return "eraseProgress";
        case LinkStatus::transferProgress: return "transferProgress";
        case LinkStatus::noResponse: return "noResponse";
        case LinkStatus::outputInUse: return "outputInUse";
        case LinkStatus::inputInUse: return "inputInUse";
        case LinkStatus::outputThroughConnection: return "outputThroughConnection";
        default: break;
    }

    return "status " + juce::String (status);
}
