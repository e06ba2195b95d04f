// Random changes, commits and rollbacks of a small tree against a plain
// model: after every rollback each section holds exactly the texts and
// subsections of the last commit.

#include "VorskTestSupport.h"

#include <VorskConfig/VorskXMLConfig.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace ConfigRollbackModelTests {

using namespace VorskConfig;
using Vorsk::Testing::Utf8;
using Section = XMLConfig::Section;
using SectionPtr = XMLConfig::SectionPtr;
using ValuePtr = XMLConfig::ValuePtr;

// What a tree holds: per section path, its value texts and subsection IDs.
struct Node {
    std::map<std::u16string, std::u16string> values;
    std::set<std::u16string> children;
    bool operator==(const Node&) const = default;
};
using Model = std::map<std::u16string, Node>;

Model Snapshot(const Section& root)
{
    Model model;
    std::vector<const Section*> pending{&root};
    while (!pending.empty()) {
        const Section* section = pending.back();
        pending.pop_back();
        Node& node = model[section->Path() + section->UniqueID()];
        for (const auto& [name, value] : section->Values())
            node.values[name] = value->WSValue();
        for (const auto& [id, child] : section->Subsections()) {
            node.children.insert(id);
            pending.push_back(child.Get());
        }
    }
    return model;
}

std::string Describe(const Model& model)
{
    std::string text;
    for (const auto& [path, node] : model) {
        text += Utf8(path) + " {";
        for (const auto& [name, value] : node.values)
            text += " " + Utf8(name) + "=" + Utf8(value);
        text += " } [";
        for (const auto& child : node.children)
            text += " " + Utf8(child);
        text += " ]\n";
    }
    return text;
}

// A value copied in from the root's default section on access is no
// change: the tree is taken without it when the commit did not hold it.
Model WithoutCopiedDefault(Model now, const Model& committed)
{
    auto& values = now[u"/X"].values;
    const auto copied = values.find(u"c");
    if (copied != values.end() && copied->second == u"dc" && committed.at(u"/X").values.count(u"c") == 0)
        values.erase(copied);
    return now;
}

// A random section of the tree, reached from the root.
SectionPtr Pick(const SectionPtr& root, std::mt19937& random)
{
    SectionPtr section = root;
    while (!section->Subsections().empty() && random() % 3 != 0) {
        auto child = section->Subsections().begin();
        std::advance(child, random() % section->Subsections().size());
        section = child->second;
    }
    return section;
}

TEST(ConfigRollbackModel, RandomChangesRollBackToTheLastCommit)
{
    const char16_t* const names[] = {u"a", u"b", u"c"};
    const char16_t* const ids[] = {u"s1", u"s2", u"s3"};
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        std::mt19937 random(seed);
        SectionPtr root(new Section(u"X", u"Config", u"/", u""));
        // The root inherits "c" from a default section.
        SectionPtr defaults(new Section(u"X", u"Config", u"/", u""));
        defaults->CreateValue(u"c", std::u16string(u"dc"));
        root->DefaultSection(defaults);
        root->CommitModifications();
        Model committed = Snapshot(*root);
        // References kept across changes: they may outlive their entry.
        std::vector<ValuePtr> held;
        // What was done, for a failure's message.
        std::string log;
        for (int step = 0; step < 400; ++step) {
            const SectionPtr section = Pick(root, random);
            const std::u16string name = names[random() % 3];
            const std::u16string text = u"t" + std::u16string(1, static_cast<char16_t>(u'0' + random() % 10));
            const std::string where = Utf8(section->Path() + section->UniqueID()) + " ";
            switch (random() % 10) {
            case 0:
                held.push_back(section->CreateValue(name, text));
                log += where + "create " + Utf8(name) + "=" + Utf8(text) + "\n";
                break;
            case 1:
                if (section->ValueExists(name, false)) {
                    section->RemoveValue(name);
                    log += where + "remove " + Utf8(name) + "\n";
                }
                break;
            case 2:
            case 3:
                if (section->ValueExists(name, false)) {
                    const ValuePtr value = section->GetValue(name);
                    *value = text;
                    held.push_back(value);
                    log += where + "assign " + Utf8(name) + "=" + Utf8(text) + "\n";
                }
                break;
            case 4:
                if (!held.empty()) {
                    const std::size_t which = random() % held.size();
                    *held[which] = text;
                    log += "held " + Utf8(held[which]->Path() + held[which]->Name()) + "=" + Utf8(text) + "\n";
                }
                break;
            case 5: {
                const std::u16string id = ids[random() % 3];
                if (!section->SectionExists(id)) {
                    section->CreateSection(id, random() % 2 == 0 ? std::u16string() : std::u16string(u"T"));
                    log += where + "create section " + Utf8(id) + "\n";
                }
                break;
            }
            case 6: {
                const std::u16string id = ids[random() % 3];
                if (section->SectionExists(id)) {
                    section->RemoveSection(id);
                    log += where + "remove section " + Utf8(id) + "\n";
                }
                break;
            }
            case 7:
                if (random() % 2 == 0 && section == root && !root->ValueExists(u"c", false)) {
                    held.push_back(root->GetValue(u"c"));
                    log += "copied c in\n";
                } else if (random() % 4 == 0) {
                    root->CommitModifications();
                    committed = Snapshot(*root);
                    log += "commit\n";
                }
                break;
            default:
                if (random() % 3 == 0) {
                    log += "rollback\n";
                    root->RollbackModifications();
                    const Model now = WithoutCopiedDefault(Snapshot(*root), committed);
                    ASSERT_EQ(now, committed) << "seed " << seed << " step " << step << "\nnow:\n"
                                              << Describe(now) << "committed:\n"
                                              << Describe(committed) << "steps:\n"
                                              << log;
                }
                break;
            }
            if (held.size() > 50)
                held.erase(held.begin());
        }
        root->RollbackModifications();
        ASSERT_EQ(WithoutCopiedDefault(Snapshot(*root), committed), committed) << "seed " << seed;
    }
}

} // namespace ConfigRollbackModelTests
