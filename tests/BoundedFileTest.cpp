// Files whose content disagrees with the size they report when opened: a file being written or
// cut while it is read, or a pseudo-file that reports no size and yields bytes. Each reader of a
// named file (preset load and import, pictures, fonts) must refuse one rather than take whatever
// part it happened to get. The change is made at a fixed point, between the reader taking the
// file's size and reading its first byte: the reading thread's reads wait, through a seccomp
// notification, until another thread has changed the file.

#include <gtest/gtest.h>

#include "core/FontLibrary.h"
#include "core/PresetManager.h"
#include "core/SettingsSchema.h"
#include "engine/VisualEngine.h"
#include "tests/support/CraftedFont.h"
#include "tests/support/ScratchFolder.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <string>
#include <future>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace zov;

namespace
{
#if defined (__x86_64__)
constexpr unsigned thisArchitecture = AUDIT_ARCH_X86_64;
#elif defined (__aarch64__)
constexpr unsigned thisArchitecture = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned thisArchitecture = 0;
#endif

/** Runs work on a thread of its own whose every read of file waits until change has run on the
    calling thread, once, before the first of them. Whether file was read (and so changed); none
    when this kernel lets no thread's reads wait for another. */
std::optional<bool> changeBeforeItsFirstRead (const juce::File& file, const std::function<void()>& change, const std::function<void()>& work)
{
    // Every call that reads from a descriptor notifies; anything else runs as usual.
    const int reads[] = { __NR_read, __NR_readv, __NR_pread64, __NR_preadv, __NR_preadv2 };
    std::vector<sock_filter> filter {
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, arch)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, thisArchitecture, 1, 0),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, nr)),
    };
    for (size_t i = 0; i < std::size (reads); ++i)
        filter.push_back (BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, (unsigned) reads[i], (unsigned char) (std::size (reads) - i), 0));
    filter.push_back (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    filter.push_back (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
    const sock_fprog program { (unsigned short) filter.size(), filter.data() };

    std::promise<int> listenerPromise;
    auto listenerFuture = listenerPromise.get_future();
    std::atomic<bool> done { false };

    // The filter stays with this thread and ends with it.
    std::thread reader ([&]
    {
        int listener = -1;
        if (thisArchitecture != 0 && ::prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
            listener = (int) ::syscall (__NR_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program);

        listenerPromise.set_value (listener);

        if (listener >= 0)
            work();

        done = true;
    });

    const auto listener = listenerFuture.get();
    char target[PATH_MAX] = {};
    bool changed = false;

    if (listener >= 0 && ::realpath (file.getFullPathName().toRawUTF8(), target) != nullptr)
    {
        for (;;)
        {
            pollfd waiting { listener, POLLIN, 0 };

            if (::poll (&waiting, 1, 20) == 0)
            {
                if (done)
                    break;
                continue;
            }

            if ((waiting.revents & POLLIN) == 0)
                break;

            seccomp_notif request {};
            if (::ioctl (listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0)
                continue;

            const auto fdLink = "/proc/" + std::to_string (request.pid) + "/fd/" + std::to_string ((int) request.data.args[0]);
            char named[PATH_MAX] = {};
            const auto length = ::readlink (fdLink.c_str(), named, sizeof (named) - 1);

            if (! changed && length > 0 && std::strcmp (named, target) == 0)
            {
                change();
                changed = true;
            }

            seccomp_notif_resp response {};
            response.id = request.id;
            response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
            ::ioctl (listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
        }
    }

    // The work is done: with the listener closed, a held call would fail rather than wait.
    if (listener >= 0)
        ::close (listener);

    reader.join();

    if (listener < 0)
        return std::nullopt;

    return changed;
}

/** Rewrites the file in place (the same file, as its reader holds it open) with the given bytes. */
void rewriteInPlace (const juce::File& file, const juce::MemoryBlock& bytes)
{
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY);
    ASSERT_GE (fd, 0);
    EXPECT_EQ (::pwrite (fd, bytes.getData(), bytes.getSize(), 0), (ssize_t) bytes.getSize());
    EXPECT_EQ (::ftruncate (fd, (off_t) bytes.getSize()), 0);
    ::close (fd);
}

juce::MemoryBlock textBytes (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

juce::MemoryBlock pngBytes()
{
    juce::Image image (juce::Image::RGB, 16, 16, true);
    image.clear (image.getBounds(), juce::Colours::orange);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}
} // namespace

TEST (BoundedFile, AFileWhoseContentDisagreesWithItsSizeIsRefusedByEveryReader)
{
    ScratchFolder scratch ("kado-changing-files");
    const auto presets = scratch.getFile().getChildFile ("Presets");
    ASSERT_TRUE (presets.createDirectory().wasOk());

    // Each reader with an input it takes, whole or followed by line feeds that it ignores: every
    // content below is usable by itself, so a refusal is the disagreement's doing.
    const auto padding = textBytes (juce::String::repeatedString ("\n", 64));
    const auto preset = textBytes ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<ZOVPRESET name=\"Changing\"><VISUAL t1_text=\"CHANGING\"/></ZOVPRESET>\n");
    const auto title = [] (const VisualSettings& look) { return look.slots[(size_t) P::t1_text].text; };

    struct Reader { const char* what; juce::MemoryBlock input; juce::File folder; std::function<bool (const juce::File&)> take; };
    const Reader readers[] = {
        { "preset import", preset, scratch.getFile(), [&] (const juce::File& file)
          {
              VisualSettings look;
              PresetManager manager (look, presets);
              manager.keepTextAndImages = false;
              const auto imported = (bool) manager.importPreset (file);
              EXPECT_EQ (imported, title (look) == "CHANGING");
              return imported;
          } },
        { "preset load", preset, presets, [&] (const juce::File& file)
          {
              VisualSettings look;
              PresetManager manager (look, presets);
              manager.keepTextAndImages = false;
              for (int i = 0; i < manager.items.size(); ++i)
              {
                  if (manager.items.getReference (i).file == file)
                  {
                      const auto loaded = (bool) manager.loadPreset (i);
                      EXPECT_EQ (loaded, title (look) == "CHANGING");
                      return loaded;
                  }
              }
              ADD_FAILURE() << "the preset is not listed";
              return false;
          } },
        { "picture", pngBytes(), scratch.getFile(), [] (const juce::File& file)
          {
              const auto image = VisualEngine::loadImageFile (file.getFullPathName(), VisualEngine::kLogoImageMaxSide);
              return image.isValid() && image.getPixelAt (8, 8) == juce::Colours::orange;
          } },
        { "font", makeCraftedFont (0x20, 0x7e, true), scratch.getFile(), [] (const juce::File& file)
          {
              return FontLibrary::getSharedInstance()->getTypeface (file.getFullPathName()) != nullptr;
          } },
    };

    juce::MemoryBlock none;
    const auto padded = [&] (juce::MemoryBlock block) { block.append (padding.getData(), padding.getSize()); return block; };

    int fileNumber = 0;

    for (const auto& reader : readers)
    {
        // Its size taken at `before`, its bytes then `after`.
        struct Change { const char* what; juce::MemoryBlock before, after; bool taken; };
        const Change changes[] = {
            { "unchanged", reader.input, reader.input, true },
            { "unchanged, with the bytes after the end", padded (reader.input), padded (reader.input), true },
            { "grown from no size, as a pseudo-file", none, reader.input, false },
            { "grown", reader.input, padded (reader.input), false },
            { "cut", padded (reader.input), reader.input, false },
        };

        for (const auto& change : changes)
        {
            SCOPED_TRACE (testing::Message() << reader.what << ", " << change.what);

            // A name of its own each time: the font library keeps what it read under the path. The
            // extension is the preset list's; the other readers go by the content.
            const auto file = reader.folder.getChildFile ("changing-" + juce::String (++fileNumber) + ".zovpreset");
            ASSERT_TRUE (file.deleteFile() && file.create().wasOk());
            rewriteInPlace (file, change.before);

            bool taken = false;
            const auto held = changeBeforeItsFirstRead (file, [&] { rewriteInPlace (file, change.after); },
                                                        [&] { taken = reader.take (file); });

            if (! held.has_value())
                GTEST_SKIP() << "this kernel does not let a thread's reads wait for another thread";

            // A reader that takes the file reads it; one that refuses may do so unread.
            EXPECT_TRUE (*held || ! taken) << "taken without a read";
            EXPECT_EQ (taken, change.taken);
            file.deleteFile();
        }
    }
}
