#pragma once

#include <string>
#include <vector>

class QWidget;

// Brings in Japan Post's area list (one file) or a month's changes to it (two files) from the
// files the user picked, asking and telling with boxes as the office list's import does.
// `areaList` is where the area list is kept. True when it was replaced.
bool ImportAreaFiles(QWidget* owner, const std::vector<std::string>& paths,
                     const std::string& areaList);
