#pragma once

namespace vlpeer {

// Replaces Xlib's default error handler, which ends the process, with one that
// reports each error on stderr and carries on. JUCE installs its own only in a
// JUCEApplication, and without a window manager (Xvfb) some of its requests
// name atoms that do not exist.
void reportX11ErrorsInsteadOfExiting();

} // namespace vlpeer
