// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/RecordFile.h"

#include "platform/system/System.h"

namespace {

// Far above the catalogue's 3,192 channels; a bigger file is none of ours.
constexpr size_t MaxRecordFile = 16 * 1024 * 1024;

}  // namespace

std::string EscapeField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (char c : field) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out;
}

bool UnescapeField(std::string_view text, std::string& field) {
  field.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      field += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\': field += '\\'; break;
      case 't': field += '\t'; break;
      case 'r': field += '\r'; break;
      case 'n': field += '\n'; break;
      default: return false;
    }
  }
  return true;
}

std::string RecordFileText(std::string_view versionLine, const std::vector<Record>& records) {
  std::string text(versionLine);
  text += '\n';
  for (const Record& record : records) {
    for (size_t i = 0; i < record.size(); ++i) {
      if (i) text += '\t';
      text += EscapeField(record[i]);
    }
    text += '\n';
  }
  return Cp1251ToUtf8(text);
}

bool ParseRecordFile(std::string_view bytes, std::string_view versionLine, size_t fields,
                     std::vector<Record>& records) {
  records.clear();
  const std::string text = Utf8ToCp1251(bytes);
  size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      if (line != versionLine) return false;
      first = false;
      continue;
    }
    Record record;
    size_t from = 0;
    for (;;) {
      const size_t tab = line.find('\t', from);
      std::string field;
      if (!UnescapeField(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from), field))
        return false;
      record.push_back(std::move(field));
      if (tab == std::string_view::npos) break;
      from = tab + 1;
    }
    if (record.size() != fields) return false;
    records.push_back(std::move(record));
  }
  return !first;
}

RecordFileResult ReadRecordFile(const std::string& name, std::string_view versionLine, size_t fields) {
  RecordFileResult result;
  std::string bytes;
  const WholeFileRead read = ReadWholeFile(name, bytes, MaxRecordFile);
  if (read == WholeFileRead::Missing) return result;
  if (read == WholeFileRead::Read && ParseRecordFile(bytes, versionLine, fields, result.records)) {
    result.state = RecordFileState::Read;
    return result;
  }
  result.records.clear();
  result.asideName = SetFileAside(name);
  result.state = result.asideName.empty() ? RecordFileState::Unreadable : RecordFileState::SetAside;
  return result;
}

bool WriteRecordFile(const std::string& name, std::string_view versionLine,
                     const std::vector<Record>& records) {
  return ReplaceFileAtomically(name, RecordFileText(versionLine, records));
}
