#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zov
{
// The theme: every editor surface, the look-and-feel and the canvas's own message box take their
// colours from these constants. They sit below both the editor and the engine, so the canvas
// view needs nothing from the editor.
inline const juce::Colour kThemeBackground   { 0xff050608 }; // window background
inline const juce::Colour kThemeWidget       { 0xff08090b }; // combo boxes, text fields, lists, buttons
inline const juce::Colour kThemeSelection    { 0xff0f3317 }; // selected / switched-on background
inline const juce::Colour kThemeTopBarTop    { 0xff1b1e23 };
inline const juce::Colour kThemeTopBarBottom { 0xff0e0f12 };
inline const juce::Colour kThemePanelTop     { 0xff22262a };
inline const juce::Colour kThemePanelBottom  { 0xff15171a };
inline const juce::Colour kThemeOutline      { 0xff2c3035 };
inline const juce::Colour kThemeText         { 0xffe4e7ea };
inline const juce::Colour kThemeTextDim      { 0xff8a9097 }; // captions, hints, footers
inline const juce::Colour kThemeTextMuted    { 0xff4a4f55 }; // disabled text and knobs
inline const juce::Colour kThemeAccent       { 0xff4dfd7e };
inline const juce::Colour kThemeAccentLight  { 0xffa2ffbf };
inline const juce::Colour kThemeAccentDeep   { 0xff2edc60 };
} // namespace zov
