#pragma once

#include <QString>
#include <functional>

class QObject;

// One source on the sound system, made by the player module (Qt Multimedia and the libraries it
// brings are loaded only once a sound is wanted). The callbacks come on the owner's thread.
class SoundOutput {
public:
    struct Callbacks {
        std::function<void()> ended;  // played to its end, or stopped by the sound system
        std::function<void()> failed; // the source cannot be played
    };

    virtual ~SoundOutput() = default;
    virtual void play() = 0;
    virtual void stop() = 0;
};

// The module's entry point: an output for the file at path, its player a child of owner.
using MakeSoundOutput = SoundOutput* (*)(QObject* owner, const QString& path,
                                         SoundOutput::Callbacks callbacks);
constexpr const char* MakeSoundOutputEntry = "academy_make_sound_output";
