#pragma once

#include <filesystem>

class QWidget;

// The window's rendering self-test. Every failure throws: InstallerFailure for
// its own checks, std::system_error when a file cannot be written.
namespace self_test {

// Some direct label of content shows each bundle's name without ".vst3".
void checkSuiteLabels(const QWidget& content);

// Every direct child of content lies wholly inside its bounds.
void checkControlBounds(const QWidget& content);

// Renders content as a one-page PDF beside output (extension "pdf") and as a
// PNG of twice its size at output.
void render(QWidget& content, const std::filesystem::path& output);

// The checks, then the rendering.
void run(QWidget& content, const std::filesystem::path& output);

} // namespace self_test
