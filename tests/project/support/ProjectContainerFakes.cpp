/*
 * Implements an in-memory tree view, logging fakes of the engine link and main frame, a mediator
 * that counts its live instances, and a file-operations stub whose save and load results come from
 * callbacks. FakeViewTree owns each item through items, while roots and each item's children hold
 * raw pointers that give the order; adding, deleting, walking and Outline all go through those
 * lists. MakeLoadedNode builds a real node through QNodeFactory and hands it to a fresh
 * NodeOwningMediator.
 */
#include "tests/project/support/ProjectContainerFakes.h"

#include "project/nodes/QNodeFactory.h"

#include <algorithm>

namespace orv::containertest {
namespace {

// Constructed minus destroyed NodeOwningMediator instances, shared by all of them.
int g_alive = 0;

} // namespace

// selected becomes null when no item carries that mediator.
void FakeViewTree::SelectNode(QNodeMediator& mediator) {
    selected = Find(&mediator);
}

// The parent is set before Siblings is called so the right list is picked. A negative position or
// one at or past the end appends: with two siblings, position 1 inserts between them and position
// 5 appends.
CTreeItem* FakeViewTree::AddChild(CTreeItem* parent, int32_t position, const std::string& label,
                                  QNodeMediator* mediator, bool expand) {
    items.push_back(std::make_unique<CTreeItem>());
    CTreeItem* item = items.back().get();
    item->parent = parent;
    item->label = label;
    item->mediator = mediator;
    item->expanded = expand;
    std::vector<CTreeItem*>& siblings = Siblings(item);
    const bool atEnd = position < 0 || static_cast<size_t>(position) >= siblings.size();
    siblings.insert(atEnd ? siblings.end() : siblings.begin() + position, item);
    return item;
}

// Children go first, last one first, recursively; the item is unlinked and unselected before its
// owning pointer is erased, so it is still valid for those steps.
void FakeViewTree::DeleteItem(CTreeItem* item) {
    while (!item->children.empty()) {
        DeleteItem(item->children.back());
    }
    std::erase(Siblings(item), item);
    if (selected == item) {
        selected = nullptr;
    }
    std::erase_if(items, [item](const auto& owned) { return owned.get() == item; });
}

void FakeViewTree::SetItemImages(CTreeItem* item, int32_t image, int32_t selectedImage) {
    item->image = image;
    item->selectedImage = selectedImage;
}

CTreeItem* FakeViewTree::GetFirstChildItem(CTreeItem* item) {
    return item->children.empty() ? nullptr : item->children.front();
}

// Answers null for the last sibling and for an item missing from its sibling list.
CTreeItem* FakeViewTree::GetNextSiblingItem(CTreeItem* item) {
    std::vector<CTreeItem*>& siblings = Siblings(item);
    auto it = std::find(siblings.begin(), siblings.end(), item);
    return (it == siblings.end() || ++it == siblings.end()) ? nullptr : *it;
}

// Scans items in creation order and answers the first match, or null.
CTreeItem* FakeViewTree::Find(QNodeMediator* mediator) {
    for (const auto& item : items) {
        if (item->mediator == mediator) {
            return item.get();
        }
    }
    return nullptr;
}

// Children in brackets, separated by commas: root A with children B and C, where C has child D,
// gives "A(B,C(D))".
std::string FakeViewTree::Outline(CTreeItem* item) {
    std::string text = item->label;
    if (!item->children.empty()) {
        text += "(";
        for (size_t i = 0; i < item->children.size(); ++i) {
            text += (i == 0 ? "" : ",") + Outline(item->children[i]);
        }
        text += ")";
    }
    return text;
}

// Roots are joined by semicolons, e.g. "A(B);E"; no roots gives an empty string.
std::string FakeViewTree::Outline() {
    std::string text;
    for (size_t i = 0; i < roots.size(); ++i) {
        text += (i == 0 ? "" : ";") + Outline(roots[i]);
    }
    return text;
}

// Logs "command host:port" and always reports success; the data channel does the same with "data".
bool FakeEngineLink::ConnectCommandChannel(const std::string& host, uint16_t port) {
    connections.push_back("command " + host + ":" + std::to_string(port));
    return true;
}

bool FakeEngineLink::ConnectDataChannel(const std::string& host, uint16_t port) {
    connections.push_back("data " + host + ":" + std::to_string(port));
    return true;
}

// Each run is logged with its mediator and continuous flag, and always succeeds.
bool FakeEngineLink::RunScan(QNodeMediator& mediator, bool continuous) {
    runs.emplace_back(&mediator, continuous);
    return true;
}

// Each call logs its title; choices are used front first, and an empty queue answers nullopt.
std::optional<std::string> FakeMainFrame::BrowseForFolder(const std::string& title) {
    browseTitles.push_back(title);
    if (folderChoices.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> choice = folderChoices.front();
    folderChoices.pop_front();
    return choice;
}

NodeOwningMediator::NodeOwningMediator() {
    // Alive lets a test check that every mediator it made has been destroyed.
    ++g_alive;
}

NodeOwningMediator::~NodeOwningMediator() {
    --g_alive;
}

int NodeOwningMediator::Alive() {
    return g_alive;
}

void NodeOwningMediator::SetName(const std::string& name) {
    // Without a node the name is dropped.
    if (m_node) {
        m_node->SetName(name);
    }
}

// The node gets its ID and its link back to the mediator before ownership moves into the mediator.
std::unique_ptr<NodeOwningMediator> MakeLoadedNode(uint16_t kind, uint32_t id) {
    QNodeFactory factory;
    auto mediator = std::make_unique<NodeOwningMediator>();
    std::unique_ptr<QNode> node = factory.CreateNode(kind, false);
    node->SetID(id);
    node->SetMediator(mediator.get());
    mediator->SetNode(std::move(node));
    return mediator;
}

// Each call stores its (node ID, parent ID) pairs and the pairs themselves; both pointers of every
// pair are dereferenced. The result comes from save, or true when none is set.
bool ScriptedFileOperations::SaveProject(QFileSystemProjectStorageManager& /*storage*/,
                                         TfrmMainApp* /*window*/, const QNodePairList& pairs,
                                         QStorageErrorList& errors) {
    std::vector<std::pair<uint32_t, uint32_t>> ids;
    for (const QNodePair& pair : pairs) {
        ids.emplace_back(pair.m_node->GetNodeID(), pair.m_parent->GetNodeID());
    }
    savedPairs.push_back(ids);
    savedMediators.push_back(pairs);
    return save ? save(errors) : true;
}

// With no load callback the load fails.
bool ScriptedFileOperations::LoadProject(QFileSystemProjectStorageManager& /*storage*/, TfrmMainApp* window,
                                         QNodePairList& pairs, QStorageErrorList& errors) {
    return load ? load(window, pairs, errors) : false;
}

// Validation always answers false and touches nothing.
bool ScriptedFileOperations::ValidateNodes(QFileSystemProjectStorageManager& /*storage*/,
                                           QNodePairList& /*pairs*/, QStorageErrorList& /*errors*/) {
    return false;
}

} // namespace orv::containertest
