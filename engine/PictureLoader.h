#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <vector>

namespace zov
{
/** A picture as the engine keeps it: the image and, for the background, its small blurred copy. */
struct LoadedPicture
{
    juce::Image image;
    juce::Image blurred;
    bool blurredOpaque = false;
    /** Why a picture that was asked for gives no image, as the user reads it after the file's
        name ("could not be found"); empty when there is an image. */
    juce::String refusal;
};

/**
    Loads pictures on a thread of its own, so that choosing a large picture never stalls the
    message thread, and hands each result to the message thread.

    Each slot (one per picture the engine shows) has at most one load waiting: a newer request
    replaces one not yet started, and a load that was superseded or cancelled while it ran is
    abandoned (its decode gives up at its next check, see ImageDecoder::AbandonWhen) and its result
    dropped, so a slot always ends with its newest request. The loads themselves share nothing
    with the message thread but what their function captured.
*/
class PictureLoader : private juce::Thread,
                      private juce::AsyncUpdater
{
public:
    using Load = std::function<LoadedPicture()>;
    using HandOver = std::function<void (int slot, LoadedPicture&&)>;

    /** handOver is called on the message thread with each slot's finished picture. */
    PictureLoader (int numSlots, HandOver handOver);

    /** Abandons a load in progress and waits for it to stop: a decode stops at its next check,
        what follows a finished decode (scaling, blurring) runs to its end. Hands nothing over. */
    ~PictureLoader() override;

    /** Message thread: loads the slot's picture with load, superseding any earlier request. */
    void request (int slot, Load load);

    /** Message thread: forgets the slot's waiting or running request; nothing is handed over for it. */
    void cancel (int slot);

    /** Whether some request's picture has not been handed over yet. */
    bool isLoading() const;

    /** Message thread: waits until every request is loaded and hands the pictures over now, for
        renderers whose first frame must show them. */
    void finishLoading();

private:
    struct Slot
    {
        juce::uint32 generation = 0;
        Load waiting;
        bool running = false;
        bool hasResult = false;
        LoadedPicture result;
    };

    void run() override;
    void handleAsyncUpdate() override;
    void handOverResults();

    const HandOver handOver;
    mutable juce::CriticalSection lock;
    std::vector<Slot> slots;
    juce::WaitableEvent workArrived, loadFinished;
    /** Set (under the lock) when the running load's picture is no longer wanted; read by its decode. */
    std::atomic<bool> runningLoadAbandoned { false };

    JUCE_DECLARE_NON_COPYABLE (PictureLoader)
};
} // namespace zov
