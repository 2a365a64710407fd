/*
 * Builds and edits the nodes of the document tree. Each scalar factory starts from a default null
 * node, sets its kind and fills the one field that goes with it; lists and records start empty and
 * grow through Push and Set.
 */
#include "report_node.h"

namespace pmi_report {

Node Node::Flag(bool v) {
    Node n;
    n.kind_ = Kind::kFlag;
    n.flag_ = v;
    return n;
}

Node Node::Integer(long long v) {
    Node n;
    n.kind_ = Kind::kInteger;
    n.integer_ = v;
    return n;
}

Node Node::Real(double v) {
    Node n;
    n.kind_ = Kind::kReal;
    n.real_ = v;
    return n;
}

Node Node::Text(std::string utf8) {
    Node n;
    n.kind_ = Kind::kText;
    n.text_ = std::move(utf8);
    return n;
}

Node Node::List() {
    Node n;
    n.kind_ = Kind::kList;
    return n;
}

Node Node::Record() {
    Node n;
    n.kind_ = Kind::kRecord;
    return n;
}

Node Node::Vector(double x, double y, double z) {
    Node n = List();
    n.Push(Real(x));
    n.Push(Real(y));
    n.Push(Real(z));
    return n;
}

Node& Node::Set(const std::string& key, Node value) {
    for (auto& [k, v] : members_) {
        if (k == key) {
            v = std::move(value);
            return v;
        }
    }
    // A new key goes last, while a replaced one keeps its place. Growing the vector can move its
    // elements, so references returned earlier may dangle.
    members_.emplace_back(key, std::move(value));
    return members_.back().second;
}

const Node* Node::Find(const std::string& key) const {
    for (const auto& [k, v] : members_) {
        if (k == key)
            return &v;
    }
    return nullptr;
}

Node& Node::Push(Node value) {
    items_.push_back(std::move(value));
    return items_.back();
}

}  // namespace pmi_report
