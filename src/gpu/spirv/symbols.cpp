// Names to symbols through the nested scopes, and the globals each function reaches.
#include <algorithm>
#include <set>
#include <unordered_set>

#include "gpu/spirv/spirv_steps.h"

namespace torlen {

namespace {

using NameSet = std::unordered_set<std::string>;

void collectNames(const Expr& e, NameSet& names) {
  if (!e) return;
  if (e->kind == ekIdent || e->kind == ekCall) names.insert(e->text);
  for (const Expr& kid : e->kids) collectNames(kid, names);
}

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

}  // namespace

std::optional<ShaderSymbol> lookupSymbol(const SpirvBuilder& b, const std::string& name) {
  for (auto scope = b.scopes.rbegin(); scope != b.scopes.rend(); ++scope)
    if (auto found = scope->find(name); found != scope->end()) return found->second;
  if (auto found = b.globalSymbols.find(name); found != b.globalSymbols.end()) return found->second;
  return std::nullopt;
}

SymbolTable& innermostScope(SpirvBuilder& b) {
  if (b.scopes.empty()) throw ValueError("internal error: no scope is open");
  return b.scopes.back();
}

std::unordered_map<std::string, std::vector<std::int64_t>> usedGlobalsByFunction(
    const std::vector<FuncDef>& funcs,
    const std::unordered_map<std::string, std::int64_t>& globalIndex) {
  NameSet functionNames;
  for (const FuncDef& f : funcs) functionNames.insert(f.name);
  // Overloads share their name, and so their entry.
  std::unordered_map<std::string, std::set<std::int64_t>> used;
  std::unordered_map<std::string, NameSet> callees;
  for (const FuncDef& f : funcs) {
    NameSet names;
    collectNames(f.body, names);
    for (const std::string& name : names) {
      if (auto global = globalIndex.find(name); global != globalIndex.end())
        used[f.name].insert(global->second);
      else if (functionNames.contains(name) && name != f.name)
        callees[f.name].insert(name);
    }
  }
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [caller, called] : callees)
      for (const std::string& callee : called) {
        auto from = used.find(callee);
        if (from == used.end()) continue;
        std::set<std::int64_t>& into = used[caller];
        for (std::int64_t index : from->second) grew |= into.insert(index).second;
      }
  }
  std::unordered_map<std::string, std::vector<std::int64_t>> result;
  for (const auto& [name, indices] : used)
    if (!indices.empty()) result[name] = std::vector<std::int64_t>(indices.begin(), indices.end());
  return result;
}

}  // namespace torlen
