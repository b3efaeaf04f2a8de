#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "XlibSetup.h" // beside this file: the host tests build it without the project include path

namespace
{
// Brings the framework up once per test program: the message manager must exist before any
// component, timer, async updater or typeface is made.
class FrameworkEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { initialiser.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};
} // namespace

int main (int argc, char** argv)
{
    zov::prepareXlibLikeAnApplication();

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new FrameworkEnvironment());
    return RUN_ALL_TESTS();
}
