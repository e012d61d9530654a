// Names to symbols through the nested scopes, and the globals each function reaches.
#include <algorithm>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "gpu/spirv/spirv_steps.h"

namespace torlen {

namespace {

using NameSet = std::unordered_set<std::string>;

// Gathers names as plain text, without looking at scopes or telling variables from functions; the
// caller sorts them out. A null expression is accepted because optional parts such as a size or an
// initializer may be absent.
void collectNames(const Expr& e, NameSet& names) {
  if (!e) return;
  if (e->kind == ekIdent || e->kind == ekCall) names.insert(e->text);
  for (const Expr& kid : e->kids) collectNames(kid, names);
}

// Declared ahead because the overloads for a statement and for a list of statements call each
// other.
void collectNames(const std::vector<Stmt>& body, NameSet& names);

void collectNames(const Stmt& s, NameSet& names) {
  if (!s) return;
  for (const Declarator& d : s->decls) {
    collectNames(d.arraySize, names);
    collectNames(d.init, names);
  }
  collectNames(s->expr, names);
  collectNames(s->step, names);
  collectNames(s->init, names);
  collectNames(s->body, names);
  collectNames(s->elseBody, names);
}

void collectNames(const std::vector<Stmt>& body, NameSet& names) {
  for (const Stmt& s : body) collectNames(s, names);
}

// The functions with their callees before them: a depth-first walk's finishing order, iterative
// for deep chains of calls.
std::vector<std::size_t> calleesFirst(const std::vector<std::vector<std::size_t>>& callees) {
  const std::size_t n = callees.size();
  std::vector<std::size_t> finished;
  finished.reserve(n);
  std::vector<bool> seen(n, false);
  // The walk's explicit stack: a function and the position of its next callee to visit. With 0
  // calling 1 and 1 calling 2, the path grows to 0, 1, 2 and the finishing order is 2, 1, 0.
  std::vector<std::pair<std::size_t, std::size_t>> path;
  for (std::size_t root = 0; root < n; ++root) {
    if (seen[root]) continue;
    seen[root] = true;
    path.emplace_back(root, 0);
    while (!path.empty()) {
      auto& [at, next] = path.back();
      if (next < callees[at].size()) {
        const std::size_t to = callees[at][next++];
        if (!seen[to]) {
          // Marked when pushed, not when finished, so a cycle of calls cannot push a function
          // twice.
          seen[to] = true;
          // This may move the path's storage and leave the references at and next dangling, so the
          // loop must take them anew before using them again.
          path.emplace_back(to, 0);
        }
        continue;
      }
      // Must come before the pop, since at refers into the entry being removed.
      finished.push_back(at);
      path.pop_back();
    }
  }
  return finished;
}

}  // namespace

// Returns a copy, so the symbol stays usable after its scope is popped or its table grows.
std::optional<ShaderSymbol> lookupSymbol(const SpirvBuilder& b, const std::string& name) {
  for (auto scope = b.scopes.rbegin(); scope != b.scopes.rend(); ++scope)
    if (auto found = scope->find(name); found != scope->end()) return found->second;
  if (auto found = b.globalSymbols.find(name); found != b.globalSymbols.end()) return found->second;
  return std::nullopt;
}

// The reference lasts only until scopes changes: opening another scope may move the tables.
SymbolTable& innermostScope(SpirvBuilder& b) {
  if (b.scopes.empty()) throw ValueError("internal error: no scope is open");
  return b.scopes.back();
}

std::unordered_map<std::string, std::vector<std::int64_t>> usedGlobalsByFunction(
    const std::vector<FuncDef>& funcs,
    const std::unordered_map<std::string, std::int64_t>& globalIndex) {
  // Overloads share their name, and so their entry: one node a name.
  std::unordered_map<std::string, std::size_t> node;
  // Points at the names inside funcs, which must therefore outlive this vector.
  std::vector<const std::string*> names;
  for (const FuncDef& f : funcs)
    if (node.try_emplace(f.name, names.size()).second) names.push_back(&f.name);
  const std::size_t n = names.size();
  // Ordered sets, so the result lists come out ascending and without duplicates.
  std::vector<std::set<std::int64_t>> used(n);
  std::vector<std::vector<std::size_t>> callees(n);
  for (const FuncDef& f : funcs) {
    const std::size_t self = node.at(f.name);
    NameSet seen;
    collectNames(f.body, seen);
    // A name that is both a global and a function counts as the global. Names in neither map, such
    // as locals and built-ins, are dropped, and so are calls to the function's own name.
    for (const std::string& name : seen) {
      if (auto global = globalIndex.find(name); global != globalIndex.end())
        used[self].insert(global->second);
      else if (auto callee = node.find(name); callee != node.end() && callee->second != self)
        callees[self].push_back(callee->second);
    }
  }
  // Without recursion one pass in this order takes every function's globals in, and a further
  // pass finds nothing new; a cycle (refused later) takes more passes, as it should.
  const std::vector<std::size_t> finished = calleesFirst(callees);
  // Repeats until no set grows, which must happen because the sets only gain values from a finite
  // list. If a calls b and b names global 3, the first pass gives a the 3 and the second changes
  // nothing.
  for (bool grew = true; grew;) {
    grew = false;
    for (const std::size_t caller : finished)
      for (const std::size_t callee : callees[caller]) {
        if (callee == caller) continue;
        for (std::int64_t index : used[callee]) grew |= used[caller].insert(index).second;
      }
  }
  std::unordered_map<std::string, std::vector<std::int64_t>> result;
  for (std::size_t i = 0; i < n; ++i)
    if (!used[i].empty())
      result[*names[i]] = std::vector<std::int64_t>(used[i].begin(), used[i].end());
  return result;
}

}  // namespace torlen
