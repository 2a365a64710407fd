#include "part_report.h"

#include <string_view>
#include <utility>

#include "report_text.h"

namespace pmi_report {

namespace {

// The document tree of what is written.
class NodeSink : public ReportSink {
  public:
    void BeginRecord() override { Open(Node::Record()); }
    void EndRecord() override { Close(); }
    void BeginList() override { Open(Node::List()); }
    void EndList() override { Close(); }
    void Key(std::string_view key) override { keys_.back().assign(key); }
    void Integer(long long value) override { Add(Node::Integer(value)); }
    void Real(double value) override { Add(Node::Real(value)); }
    void Flag(bool value) override { Add(Node::Flag(value)); }
    void Text(std::string_view utf8) override { Add(Node::Text(std::string(utf8))); }

    Node Root() { return std::move(root_); }

  private:
    void Open(Node container) {
        open_.push_back(std::move(container));
        keys_.emplace_back();
    }
    void Close() {
        Node done = std::move(open_.back());
        open_.pop_back();
        keys_.pop_back();
        if (open_.empty())
            root_ = std::move(done);
        else
            Add(std::move(done));
    }
    void Add(Node value) {
        Node& parent = open_.back();
        if (parent.kind() == Node::Kind::kRecord)
            parent.Set(keys_.back(), std::move(value));
        else
            parent.Push(std::move(value));
    }

    std::vector<Node> open_;
    std::vector<std::string> keys_;
    Node root_;
};

}  // namespace

Node ReportPart(int part, const std::vector<int>& entities) {
    const ktwi::PartAnnotations annotations = ktwi::ReadPart(part, entities);
    NodeSink sink;
    sink.BeginRecord();
    WriteReportMembers(annotations, sink);
    sink.EndRecord();
    return sink.Root();
}

Node ZoneModifierCode(int type) {
    NodeSink sink;
    WriteZoneModifierCode(type, sink);
    return sink.Root();
}

std::string ReportPartJson(int part, const std::vector<int>& entities) {
    return std::string(WriteReportJson(part, entities).View());
}

void DefineLibraryDefinitions() {
    ktwi::pmi_detail::ForEachRow(ktwi::pmi_detail::Families(),
                                 [](const auto& family) { family.read(0); });
    int noPart = 0;
    PsWideChar empty[] = {0};
    PsWideChar* name = empty;
    PsWideChar* value = empty;
    Ps_MiAttributes::AddUserProperty(noPart, empty, name, value, 0);
}

}  // namespace pmi_report
