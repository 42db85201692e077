// Menus and look-ups of function item trees, against the bare Win32 menu
// loop, a plain tree of nodes and hash look-ups.
#include <chrono>
#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "FunctionItemManager.h"
#include "KROWin32.h"
#include "Paired.h"

namespace {

using KRO::FIT_GROUP;
using KRO::FIT_ITEM;
using KRO::FunctionItem;
using KRO::FunctionItemGroup;

constexpr unsigned kCommandIdOffset = 10000;
constexpr int kItemsPerGroup = 10;

// A flat tree holds its items directly under the root; a grouped one in
// groups of ten under the root. Names are longer than a short string's
// in-place buffer, as many real menu texts are.
enum class Shape { kFlat, kGrouped };

struct TreeLayout {
  Shape shape;
  std::vector<std::string> itemNames;
  std::vector<std::string> groupNames;

  TreeLayout(Shape s, int items) : shape(s) {
    char name[32];
    for (int i = 0; i < items; ++i) {
      std::snprintf(name, sizeof name, "Function item #%05d", i);
      itemNames.emplace_back(name);
    }
    if (shape == Shape::kGrouped) {
      for (int g = 0; g < items / kItemsPerGroup; ++g) {
        std::snprintf(name, sizeof name, "Function group #%04d", g);
        groupNames.emplace_back(name);
      }
    }
  }
};

// A plugin's tree as registerFunctions() builds it.
void buildTree(FunctionItemGroup* root, const TreeLayout& layout) {
  if (layout.shape == Shape::kFlat) {
    for (const std::string& name : layout.itemNames) root->appendItem(FIT_ITEM, name);
    return;
  }
  std::size_t next = 0;
  for (const std::string& groupName : layout.groupNames) {
    auto* group = static_cast<FunctionItemGroup*>(root->appendItem(FIT_GROUP, groupName));
    for (int i = 0; i < kItemsPerGroup; ++i) group->appendItem(FIT_ITEM, layout.itemNames[next++]);
  }
}

class BenchManager : public KRO::FunctionItemManager {
public:
  explicit BenchManager(const TreeLayout& layout) : m_layout(layout) {}
  void executeFunction(const std::string&, unsigned, long) override {}
  void registerFunctions() override { buildTree(getRootItem(), m_layout); }
  using KRO::FunctionItemManager::genMenu;

private:
  const TreeLayout& m_layout;
};

// The same six fields and the same ownership as a function item, without a
// name check or any look-up structure.
struct Node {
  int type = FIT_ITEM;
  std::string name = "NONE";
  bool state = false;
  unsigned position = 0xFFFFFFFFu;
  std::string description = "NONE";
  std::string functionType = "NONE";
  std::vector<std::unique_ptr<Node>> children;
};

class NodeTree {
public:
  explicit NodeTree(const TreeLayout& layout) : m_layout(layout) {}
  ~NodeTree() {
    if (m_menu != nullptr) DestroyMenu(m_menu);
  }
  NodeTree(const NodeTree&) = delete;
  NodeTree& operator=(const NodeTree&) = delete;

  void build() {
    if (m_layout.shape == Shape::kFlat) {
      for (const std::string& name : m_layout.itemNames) append(m_root, FIT_ITEM, name);
      return;
    }
    std::size_t next = 0;
    for (const std::string& groupName : m_layout.groupNames) {
      Node& group = append(m_root, FIT_GROUP, groupName);
      for (int i = 0; i < kItemsPerGroup; ++i) append(group, FIT_ITEM, m_layout.itemNames[next++]);
    }
  }
  void clear() {
    m_root.children.clear();
    if (m_menu != nullptr) DestroyMenu(m_menu);
    m_menu = nullptr;
  }
  // The bare loop: a popup per group, a string entry per item.
  HMENU generate() {
    if (m_menu != nullptr) DestroyMenu(m_menu);
    m_menu = CreatePopupMenu();
    fill(m_menu, m_root);
    return m_menu;
  }
  const Node& root() const { return m_root; }

private:
  Node& append(Node& parent, int type, const std::string& name) {
    parent.children.push_back(std::make_unique<Node>());
    Node& node = *parent.children.back();
    node.type = type;
    node.name = name;
    node.position = m_nextPosition++;
    return node;
  }
  static void fill(HMENU menu, const Node& group) {
    for (const auto& child : group.children) {
      if (child->type == FIT_GROUP) {
        const HMENU popup = CreatePopupMenu();
        fill(popup, *child);
        AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), child->name.c_str());
      } else if (!child->state) {
        AppendMenuA(menu, MF_STRING, child->position + kCommandIdOffset, child->name.c_str());
      }
    }
  }

  const TreeLayout& m_layout;
  Node m_root;
  unsigned m_nextPosition = 0;
  HMENU m_menu = nullptr;
};

void checkMenu(benchmark::State& state, HMENU menu, std::size_t entries) {
  if (menu == nullptr || GetMenuItemCount(menu) != static_cast<int>(entries)) state.SkipWithError("wrong menu");
}

std::size_t topEntries(const TreeLayout& layout) {
  return layout.shape == Shape::kFlat ? layout.itemNames.size() : layout.groupNames.size();
}

void genMenu(benchmark::State& state, const TreeLayout& layout) {
  BenchManager manager(layout);
  manager.registerFunctions();
  for (auto _ : state) manager.genMenu();
  checkMenu(state, manager.getHMenu(), topEntries(layout));
}

void bareMenuLoop(benchmark::State& state, const TreeLayout& layout) {
  NodeTree tree(layout);
  tree.build();
  HMENU menu = nullptr;
  for (auto _ : state) menu = tree.generate();
  checkMenu(state, menu, topEntries(layout));
}

void rebuild(benchmark::State& state, const TreeLayout& layout) {
  BenchManager manager(layout);
  manager.registerFunctions();
  HMENU menu = nullptr;
  for (auto _ : state) {
    manager.unRegisterFunctions();
    manager.registerFunctions();
    menu = manager.getHMenu();
  }
  checkMenu(state, menu, topEntries(layout));
}

void nodeTreeRebuild(benchmark::State& state, const TreeLayout& layout) {
  NodeTree tree(layout);
  tree.build();
  HMENU menu = nullptr;
  for (auto _ : state) {
    tree.clear();
    tree.build();
    menu = tree.generate();
  }
  checkMenu(state, menu, topEntries(layout));
}

// The trees alone, without the menu that both rebuilds above generate with
// the same calls: what a comparison with a bare tree of nodes measures.
void rebuildTree(benchmark::State& state, const TreeLayout& layout) {
  BenchManager manager(layout);
  manager.registerFunctions();
  for (auto _ : state) {
    manager.unRegisterFunctions();
    manager.registerFunctions();
  }
  if (manager.getRootItem()->size() != topEntries(layout)) state.SkipWithError("wrong tree");
}

void nodeTreeRebuildTree(benchmark::State& state, const TreeLayout& layout) {
  NodeTree tree(layout);
  tree.build();
  for (auto _ : state) {
    tree.clear();
    tree.build();
  }
  if (tree.root().children.size() != topEntries(layout)) state.SkipWithError("wrong tree");
}

// The last item created: the one every pre-order walk reaches last.
struct LastItem {
  std::string name;
  unsigned commandId;
};

LastItem lastItemOf(BenchManager& manager, const TreeLayout& layout) {
  const std::string& name = layout.itemNames.back();
  return {name, manager.getItem(name)->getPosition() + kCommandIdOffset};
}

void getItemName(benchmark::State& state, const TreeLayout& layout) {
  BenchManager manager(layout);
  manager.registerFunctions();
  const LastItem last = lastItemOf(manager, layout);
  for (auto _ : state) {
    std::string name = manager.getItemName(last.commandId);
    benchmark::DoNotOptimize(name.data());
  }
  if (manager.getItemName(last.commandId) != last.name) state.SkipWithError("wrong item");
}

void getItem(benchmark::State& state, const TreeLayout& layout) {
  BenchManager manager(layout);
  manager.registerFunctions();
  const LastItem last = lastItemOf(manager, layout);
  for (auto _ : state) benchmark::DoNotOptimize(manager.getItem(last.name));
  if (manager.getItem(last.name) == nullptr) state.SkipWithError("wrong item");
}

// Every item of the node tree, by command id and by name.
template <typename Key, typename Value, typename Select>
std::unordered_map<Key, Value> indexOf(const Node& group, Select select) {
  std::unordered_map<Key, Value> index;
  std::vector<const Node*> pending{&group};
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    for (const auto& child : node->children) {
      index.emplace(select(*child));
      pending.push_back(child.get());
    }
  }
  return index;
}

void hashFindName(benchmark::State& state, const TreeLayout& layout) {
  NodeTree tree(layout);
  tree.build();
  const auto byId = indexOf<unsigned, std::string>(
      tree.root(), [](const Node& n) { return std::make_pair(n.position + kCommandIdOffset, n.name); });
  const unsigned id = static_cast<unsigned>(byId.size() - 1) + kCommandIdOffset;
  for (auto _ : state) {
    const auto it = byId.find(id);
    std::string name = it != byId.end() ? it->second : std::string();
    benchmark::DoNotOptimize(name.data());
  }
}

void hashFindItem(benchmark::State& state, const TreeLayout& layout) {
  NodeTree tree(layout);
  tree.build();
  const auto byName =
      indexOf<std::string, const Node*>(tree.root(), [](const Node& n) { return std::make_pair(n.name, &n); });
  const std::string& name = layout.itemNames.back();
  for (auto _ : state) {
    const auto it = byName.find(name);
    benchmark::DoNotOptimize(it != byName.end() ? it->second : nullptr);
  }
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A tree of `layout` kept for the life of the program, one per shape and
// size: the growth bodies take them by reference.
const TreeLayout& layoutOf(Shape shape, int items) {
  static std::map<std::pair<Shape, int>, std::unique_ptr<TreeLayout>> layouts;
  std::unique_ptr<TreeLayout>& layout = layouts[{shape, items}];
  if (!layout) layout = std::make_unique<TreeLayout>(shape, items);
  return *layout;
}

// A plugin's tree built item by item, asking for each name first, as a
// plugin does that takes its items from a list with repeats.
void checkedBuild(benchmark::State& state, int items) {
  const TreeLayout& layout = layoutOf(Shape::kFlat, items);
  for (auto _ : state) {
    BenchManager manager(layout);
    FunctionItemGroup* root = manager.getRootItem();
    const Clock::time_point start = Clock::now();
    for (const std::string& name : layout.itemNames) {
      if (manager.getItem(name) == nullptr) root->appendItem(FIT_ITEM, name);
    }
    state.SetIterationTime(secondsSince(start));
  }
}

void hashCheckedBuild(benchmark::State& state, int items) {
  const TreeLayout& layout = layoutOf(Shape::kFlat, items);
  for (auto _ : state) {
    Node root;
    std::unordered_map<std::string, Node*> byName;
    const Clock::time_point start = Clock::now();
    for (const std::string& name : layout.itemNames) {
      if (byName.count(name) != 0) continue;
      root.children.push_back(std::make_unique<Node>());
      root.children.back()->name = name;
      byName.emplace(name, root.children.back().get());
    }
    state.SetIterationTime(secondsSince(start));
  }
}

// Another plugin's small tree, edited between the look-ups of the measured
// one (untimed): an item appended and removed again.
class OtherTree {
public:
  OtherTree() : m_manager(layoutOf(Shape::kFlat, 10)) { m_manager.registerFunctions(); }
  void edit() {
    m_manager.getRootItem()->appendItem(FIT_ITEM, "Edited elsewhere");
    m_manager.getRootItem()->removeItem("Edited elsewhere");
  }

private:
  BenchManager m_manager;
};

// One look-up of the last item right after an edit of another tree.
template <typename LookUp>
void lookUpAfterOtherEdits(benchmark::State& state, LookUp lookUp) {
  OtherTree other;
  for (auto _ : state) {
    other.edit();
    const Clock::time_point start = Clock::now();
    lookUp();
    state.SetIterationTime(secondsSince(start));
  }
}

void getItemWhileOthersEdit(benchmark::State& state, Shape shape, int items) {
  const TreeLayout& layout = layoutOf(shape, items);
  BenchManager manager(layout);
  manager.registerFunctions();
  const LastItem last = lastItemOf(manager, layout);
  lookUpAfterOtherEdits(state, [&] { benchmark::DoNotOptimize(manager.getItem(last.name)); });
  if (manager.getItem(last.name) == nullptr) state.SkipWithError("wrong item");
}

void getItemNameWhileOthersEdit(benchmark::State& state, Shape shape, int items) {
  const TreeLayout& layout = layoutOf(shape, items);
  BenchManager manager(layout);
  manager.registerFunctions();
  const LastItem last = lastItemOf(manager, layout);
  lookUpAfterOtherEdits(state, [&] {
    std::string name = manager.getItemName(last.commandId);
    benchmark::DoNotOptimize(name.data());
  });
  if (manager.getItemName(last.commandId) != last.name) state.SkipWithError("wrong item");
}

void hashFindWhileOthersEdit(benchmark::State& state, Shape shape, int items) {
  const TreeLayout& layout = layoutOf(shape, items);
  NodeTree tree(layout);
  tree.build();
  const auto byName =
      indexOf<std::string, const Node*>(tree.root(), [](const Node& n) { return std::make_pair(n.name, &n); });
  const std::string& name = layout.itemNames.back();
  lookUpAfterOtherEdits(state, [&] {
    const auto it = byName.find(name);
    benchmark::DoNotOptimize(it != byName.end() ? it->second : nullptr);
  });
}

// Every item of a flat tree removed by name, first to last.
void removeEveryItem(benchmark::State& state, int items) {
  const TreeLayout& layout = layoutOf(Shape::kFlat, items);
  for (auto _ : state) {
    BenchManager manager(layout);
    manager.registerFunctions();
    FunctionItemGroup* root = manager.getRootItem();
    const Clock::time_point start = Clock::now();
    for (const std::string& name : layout.itemNames) root->removeItem(name);
    state.SetIterationTime(secondsSince(start));
    if (root->size() != 0) state.SkipWithError("items left");
  }
}

void hashEraseEveryNode(benchmark::State& state, int items) {
  const TreeLayout& layout = layoutOf(Shape::kFlat, items);
  for (auto _ : state) {
    std::unordered_map<std::string, std::unique_ptr<Node>> byName;
    for (const std::string& name : layout.itemNames) byName.emplace(name, std::make_unique<Node>());
    const Clock::time_point start = Clock::now();
    for (const std::string& name : layout.itemNames) byName.erase(name);
    state.SetIterationTime(secondsSince(start));
  }
}

void growthOfLookUps(const std::string& name, void (*ours)(benchmark::State&, Shape, int), Shape shape) {
  const std::string suffix = std::string(shape == Shape::kFlat ? "/flat" : "/grouped") + "/others:edited";
  const auto at = [shape](void (*body)(benchmark::State&, Shape, int)) {
    return [shape, body](benchmark::State& s, int items) { body(s, shape, items); };
  };
  KROBench::growth(KROBench::GrowthRow(name + suffix, at(ours), "BM_Hash_FindItem" + suffix,
                                       at(hashFindWhileOthersEdit), "items", {100, 1000, 10000})
                       .manualTime());
}

using Body = void (*)(benchmark::State&, const TreeLayout&);

void pairFor(const char* ours, Body oursBody, const char* baseline, Body baselineBody, Shape shape, int items) {
  // Kept for the life of the program: the benchmarks hold it by reference.
  static std::list<TreeLayout> specs;
  const TreeLayout* layout = &specs.emplace_back(shape, items);
  const std::string suffix =
      std::string(shape == Shape::kFlat ? "/flat" : "/grouped") + "/items:" + std::to_string(items);
  KROBench::pair(
      std::string(ours) + suffix, [=](benchmark::State& s) { oursBody(s, *layout); }, std::string(baseline) + suffix,
      [=](benchmark::State& s) { baselineBody(s, *layout); });
}

const int kRegistered = [] {
  for (const Shape shape : {Shape::kFlat, Shape::kGrouped}) {
    for (const int items : {100, 1000, 10000})
      pairFor("BM_FunctionItemManager_GenMenu", genMenu, "BM_Bare_MenuLoop", bareMenuLoop, shape, items);
  }
  for (const Shape shape : {Shape::kFlat, Shape::kGrouped}) {
    for (const int items : {1000, 10000})
      pairFor("BM_FunctionItemManager_Rebuild", rebuild, "BM_NodeTree_Rebuild", nodeTreeRebuild, shape, items);
    pairFor("BM_FunctionItemManager_RebuildTree", rebuildTree, "BM_NodeTree_RebuildTree", nodeTreeRebuildTree, shape,
            10000);
  }
  for (const Shape shape : {Shape::kFlat, Shape::kGrouped}) {
    pairFor("BM_FunctionItemManager_GetItemName", getItemName, "BM_Hash_FindName", hashFindName, shape, 10000);
    pairFor("BM_FunctionItemManager_GetItem", getItem, "BM_Hash_FindItem", hashFindItem, shape, 10000);
  }

  using KROBench::GrowthRow;
  const auto perItem = [](int items) { return items; };
  KROBench::growth(GrowthRow("BM_FunctionItemGroup_CheckedAppend", checkedBuild, "BM_Hash_CheckedAppend",
                             hashCheckedBuild, "items", {250, 1000, 4000})
                       .operationsPerIteration(perItem)
                       .manualTime());
  growthOfLookUps("BM_FunctionItemManager_GetItem", getItemWhileOthersEdit, Shape::kFlat);
  growthOfLookUps("BM_FunctionItemManager_GetItem", getItemWhileOthersEdit, Shape::kGrouped);
  growthOfLookUps("BM_FunctionItemManager_GetItemName", getItemNameWhileOthersEdit, Shape::kFlat);
  KROBench::growth(GrowthRow(
                       "BM_FunctionItemManager_Rebuild/flat",
                       [](benchmark::State& s, int items) { rebuild(s, layoutOf(Shape::kFlat, items)); },
                       "BM_NodeTree_Rebuild/flat",
                       [](benchmark::State& s, int items) { nodeTreeRebuild(s, layoutOf(Shape::kFlat, items)); },
                       "items", {100, 1000, 10000})
                       .operationsPerIteration(perItem));
  KROBench::growth(GrowthRow("BM_FunctionItemGroup_RemoveItem/flat/every", removeEveryItem, "BM_Hash_EraseNode",
                             hashEraseEveryNode, "items", {1000, 10000, 100000})
                       .operationsPerIteration(perItem)
                       .manualTime()
                       .iterations(1));
  return 0;
}();

}  // namespace
