// The report as JSON text, written as it comes: two spaces of indentation
// per level, members in the order given, the form of nlohmann-json's
// dump(2) with non-ASCII text kept as UTF-8, so that a report written here
// and one written from the document tree are the same bytes.
#ifndef KTWI_PMI_REPORT_JSON_TEXT_H
#define KTWI_PMI_REPORT_JSON_TEXT_H

#include <string>
#include <string_view>
#include <vector>

#include "report_writer.h"

namespace pmi_report {

class JsonTextSink : public ReportSink {
  public:
    // Appends to `out`.
    explicit JsonTextSink(std::string& out) : out_(out) {}

    void BeginRecord() override { Open('{'); }
    void EndRecord() override { Close('}'); }
    void BeginList() override { Open('['); }
    void EndList() override { Close(']'); }
    void Key(std::string_view key) override;
    void Integer(long long value) override;
    void Real(double value) override;
    void Flag(bool value) override;
    void Text(std::string_view utf8) override;

  private:
    // Before a value: the separator and indentation of a list item; nothing
    // after a key.
    void BeforeValue();
    void NewLine();
    void Open(char bracket);
    void Close(char bracket);
    void Quoted(std::string_view utf8);

    std::string& out_;
    std::vector<bool> filled_;  // per open record or list: holds something
    bool afterKey_ = false;
};

// A real as the report writes it: the shortest text that reads back as the
// same double (nlohmann-json's form, "1.0" for a whole number); JSON has no
// number for a value that is not finite, which is written as the text
// "nan", "inf" or "-inf".
void AppendReal(double value, std::string& out);

}  // namespace pmi_report

#endif  // KTWI_PMI_REPORT_JSON_TEXT_H
