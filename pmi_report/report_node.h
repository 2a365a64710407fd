// A small document tree (null, flag, integer, real, text, list, record) that
// the report is collected into and that the text and JSON outputs render.
#ifndef KTWI_PMI_REPORT_REPORT_NODE_H
#define KTWI_PMI_REPORT_REPORT_NODE_H

#include <string>
#include <utility>
#include <vector>

namespace pmi_report {

class Node {
  public:
    enum class Kind { kNull, kFlag, kInteger, kReal, kText, kList, kRecord };

    Node() = default;
    static Node Flag(bool v);
    static Node Integer(long long v);
    static Node Real(double v);
    static Node Text(std::string utf8);
    static Node List();
    static Node Record();
    // Three reals x, y, z.
    static Node Vector(double x, double y, double z);

    Kind kind() const { return kind_; }
    bool flag() const { return flag_; }
    long long integer() const { return integer_; }
    double real() const { return real_; }
    const std::string& text() const { return text_; }
    const std::vector<Node>& items() const { return items_; }
    const std::vector<std::pair<std::string, Node>>& members() const { return members_; }

    // Records: adds a member (keys are unique; a second Set replaces).
    Node& Set(const std::string& key, Node value);
    const Node* Find(const std::string& key) const;
    // Lists: appends an item.
    Node& Push(Node value);

    // A list or record with nothing in it.
    bool Empty() const { return items_.empty() && members_.empty(); }

  private:
    Kind kind_ = Kind::kNull;
    bool flag_ = false;
    long long integer_ = 0;
    double real_ = 0.0;
    std::string text_;
    std::vector<Node> items_;
    std::vector<std::pair<std::string, Node>> members_;
};

}  // namespace pmi_report

#endif  // KTWI_PMI_REPORT_REPORT_NODE_H
