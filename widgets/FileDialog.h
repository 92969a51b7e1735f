// The open-file dialog of the windows, behind a replaceable handler so that tests answer it from a
// script instead of a person.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What the dialog is asked to show.
struct TFileDialogSetup {
    std::string Title;
    std::vector<std::string> NameFilters;   // Qt form: "Description (*.a *.b)"
    int SelectedFilter = -1;                // index into NameFilters; -1: the dialog's choice
    std::string Folder;                     // initial folder
    std::string FileName;                   // preselected file, a bare name or a full path
    bool Several = false;                   // how the answer is read; selecting several is always allowed
};

// Shows the dialog; true when the user confirmed, with the full names of the chosen files.
using TFileDialogHandler = std::function<bool(const TFileDialogSetup& setup, std::vector<std::string>& chosen)>;

// Replaces the handler (an empty one restores the real dialog); returns the previous one.
TFileDialogHandler SetFileDialogHandler(TFileDialogHandler handler);

// "Description|*.a;*.b|..." as Qt's name filters; an odd last item is dropped.
std::vector<std::string> QtNameFilters(std::string_view filter);

// Runs the open-file dialog. Filter index 0 preselects fileName as given; another index selects
// that (1-based) filter, a negative one the filter that fits fileName's extension, and preselects
// the bare name. When the user confirms: fileName := the chosen file (with several, all chosen
// files joined by CR LF) and folder := the folder of the (first) chosen file. Otherwise both stay
// as they were.
bool OpenFileDialog(const std::string& title, const std::string& filter, std::string& folder, bool several,
                    std::string& fileName, int32_t filterIndex);
