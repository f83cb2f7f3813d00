#pragma once

#include <filesystem>
#include <vector>

// The workspace's "show in file viewer": asks the desktop's file manager
// (org.freedesktop.FileManager1 on the session bus) to open the folders of
// the given files with those files selected. It returns at once; whether a
// file manager answers is not reported, as with the platform's own call.
void activateFileViewerSelectingURLs(const std::vector<std::filesystem::path>& fileURLs);
