/*
 * Checks that a freshly constructed VisualizerProcessor reports the name KADO.
 */
#include <gtest/gtest.h>
#include "core/VisualizerProcessor.h"

TEST (ProcessorSmoke, NameIsKado)
{
    zov::VisualizerProcessor processor;
    EXPECT_EQ (processor.getName(), juce::String ("KADO"));
}
