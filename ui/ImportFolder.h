#pragma once

#include <QString>
#include <string>

// Where the import dialog opens: the folder the user last took a file from, kept with what
// else the user keeps of the program's (so it outlives the run), else the download folder,
// else the home folder.
namespace import_folder {

QString Initial(const std::string& programFolder);

// Keeps the folder of `file` for the next import. Failing to keep it costs only that.
void Remember(const std::string& programFolder, const QString& file);

// Qt's file dialog keeps its own history in a settings file of the user's: from now on, in the
// folder the program keeps the user's things in, not in ~/.config. For the whole process.
void KeepDialogHistoryWith(const std::string& programFolder);

}  // namespace import_folder
