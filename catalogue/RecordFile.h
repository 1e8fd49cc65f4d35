// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text files the program keeps for the user: UTF-8, a version line
// first, then one record a line, its fields separated by tabs. A field's
// backslash, tab, CR and LF are written "\\", "\t", "\r" and "\n", so no
// field can break a line or a record. Fields are core texts (code page 1251).
#include <string>
#include <string_view>
#include <vector>

using Record = std::vector<std::string>;

std::string EscapeField(std::string_view field);
// False for a stray or unknown escape.
bool UnescapeField(std::string_view text, std::string& field);

// The whole file's bytes.
std::string RecordFileText(std::string_view versionLine, const std::vector<Record>& records);
// False when the version line differs or a record does not have exactly
// `fields` well-formed fields. An empty last line is no record.
bool ParseRecordFile(std::string_view bytes, std::string_view versionLine, size_t fields,
                     std::vector<Record>& records);

enum class RecordFileState { Read, Missing, SetAside, Unreadable };
struct RecordFileResult {
  RecordFileState state = RecordFileState::Missing;
  std::vector<Record> records;
  std::string asideName;  // where an unreadable file now lies
};
// Reads the file; one that is there but cannot be read as such a file is
// moved aside (never over another file) and reads as empty.
RecordFileResult ReadRecordFile(const std::string& name, std::string_view versionLine, size_t fields);
// Replaces the file whole (a temporary renamed over it).
bool WriteRecordFile(const std::string& name, std::string_view versionLine,
                     const std::vector<Record>& records);
