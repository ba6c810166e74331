/*
 * Keeps the state of a generation run: the enabled patterns, the remaining cost budget, the
 * tracked local and global values, and the input variable. The pattern registry is shared by all
 * contexts, while enabling a pattern concerns one context. Locals live in a stack of scopes per
 * function: setCurrentFunction() selects the stack, pushScope() opens a scope, and only then can
 * addLV() record values for the getters to find.
 */
#include "Context.h"
#include "helper/Check.h"
#include "pattern/Pattern.h"

#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/Module.h"

namespace quarn {

// A null pointer is in place before any dynamic initialization, so patterns can be registered from
// static objects of other source files in any order; the map is created on first use.
QrnCtx::PatternMap *QrnCtx::PatternByName = nullptr;

QrnCtx::QrnCtx(SeedTy S, CostTy Budget, llvm::Module &M)
    : Seed(S), Cost(Budget), Rand(uint32_t(S)), Mod(M), Build(M.getContext()) {}

// A later pattern with the same name replaces the earlier one.
void QrnCtx::registerPattern(Pattern *P) {
  if (!PatternByName)
    PatternByName = new PatternMap();
  (*PatternByName)[P->getName()] = P;
}

const QrnCtx::PatternMap &QrnCtx::getRegisteredPatterns() {
  if (!PatternByName)
    PatternByName = new PatternMap();
  return *PatternByName;
}

void QrnCtx::enablePattern(const std::string &name) {
  // Called for its side effect: it creates the map if needed, so the dereference below is valid.
  getRegisteredPatterns();
  QRN_CHECK(1 == (*PatternByName).count(name),
            "Pattern " << name << " does not exist");
  PatternEnabled[name] = (*PatternByName)[name];
}

// Appends to Ps without clearing it.
void QrnCtx::getAllPattern(std::vector<Pattern *> &Ps) const {
  for (const auto &E : PatternEnabled)
    Ps.push_back(E.second);
}

// Budgets nest. With Cost 100, pushState(30) and decCost(10) leave 20, and popState() returns to
// 100: spending inside is not charged to the outer budget.
void QrnCtx::pushState(CostTy NewBudget) {
  StateStack.push_back(State{Cost});
  Cost = NewBudget;
}

void QrnCtx::popState() {
  QRN_CHECK(!StateStack.empty(), "popState without pushState");
  Cost = StateStack.back().OldCost;
  StateStack.pop_back();
}

void QrnCtx::decCost(const CostTy &By) {
  QRN_CHECK(Cost >= By, "Cost underflow, acquired/available cost: "
                            << By << "/" << Cost);
  Cost -= By;
}

// Draws from Min up to but excluding the smaller of Cost and Max. With Min 2, Max 10 and Cost 6
// the results are 2 to 5. Min must not exceed that limit; when equal to it, Min is returned
// without a draw, which also avoids a modulo by zero.
CostTy QrnCtx::getRndCost(CostTy Min, CostTy Max) {
  CostTy Limit = Cost <= Max ? Cost : Max;
  if (Limit == Min)
    return Min;
  CostTy D = Limit - Min;
  uint64_t R = Rand.R64();
  return Min + CostTy(R % uint64_t(D));
}

void QrnCtx::setCurrentFunction(llvm::Function *F) {
  CurrentFunc = F;
  // The lookup creates an empty stack on a function's first visit; on a later one its scopes are
  // still there.
  CurrentLVStack = &LVStacks[F];
}

void QrnCtx::pushScope() {
  QRN_CHECK_NOTNULL(CurrentLVStack);
  CurrentLVStack->emplace_back();
}

void QrnCtx::popScope() {
  QRN_CHECK_NOTNULL(CurrentLVStack);
  QRN_CHECK(!CurrentLVStack->empty(), "CurrentLVStack is empty");
  // Drops only the scope's references; the records in FlatTable stay.
  CurrentLVStack->pop_back();
}

void QrnCtx::addLV(const llvm::Value *V, const QrnValue &QrnV) {
  QRN_CHECK_NOTNULL(CurrentLVStack);
  QRN_CHECK(!CurrentLVStack->empty(), "CurrentLVStack is empty");
  QRN_CHECK_NOTNULL(V);
  VarRefTable &table = CurrentLVStack->back();
  // Only the innermost scope is checked for a duplicate.
  QRN_CHECK(table.find(V) == table.end(),
            "Cannot add " << V->getName() << ", already in LocalValueTable");
  QRN_CHECK(QrnV.isValid(), "Cannot add invalid QrnV");
  // The scope table stores a pointer to the record in FlatTable, so FlatTable must not move its
  // records as it grows.
  QrnValue &Rec = FlatTable[V];
  Rec = QrnV;
  table.insert(V, &Rec);
}

std::vector<QrnValue *> QrnCtx::getLVs() const {
  return getLVs([](const QrnValue &) { return true; });
}

std::vector<QrnValue *> QrnCtx::getLVs(const LVPredicate &Pred) const {
  std::vector<QrnValue *> LVs;
  if (!CurrentLVStack)
    return LVs;
  // Outermost scope first, an order getRndLV() relies on too.
  for (const VarRefTable &Scope : *CurrentLVStack)
    for (const auto &E : Scope)
      if (Pred(*E.second))
        LVs.push_back(E.second);
  return LVs;
}

// Compacts Fresh in place, keeping its order: with indices 0 to 3 and entry 1 consumed, it becomes
// 0, 2, 3. A dropped index is not put back here, so consumed values are expected to stay consumed.
// The result refers to Fresh itself, which the next call may shrink.
const std::vector<size_t> &VarRefTable::unconsumed() const {
  size_t Out = 0;
  for (size_t I : Fresh)
    if (!Entries[I].second->isConsumed())
      Fresh[Out++] = I;
  Fresh.resize(Out);
  return Fresh;
}

// Chooses among the unconsumed locals when there are any, else among all,
// in the order of getLVs(), without building either list.
QrnValue *QrnCtx::getRndLV() {
  size_t All = 0, Unconsumed = 0;
  if (CurrentLVStack)
    for (const VarRefTable &Scope : *CurrentLVStack) {
      All += Scope.size();
      Unconsumed += Scope.unconsumed().size();
    }
  // Also guards the modulo by zero and the null CurrentLVStack below.
  QRN_CHECK(All != 0, "No tracked local value in scope");
  SeedTy R = Rand.get();
  size_t I = R % (Unconsumed ? Unconsumed : All);
  // Walks the scopes to turn the overall index into a local one. With 2 and 3 candidates in two
  // scopes, index 3 skips the first and picks entry 1 of the second.
  for (const VarRefTable &Scope : *CurrentLVStack) {
    size_t N = Unconsumed ? Scope.unconsumed().size() : Scope.size();
    if (I < N)
      return Unconsumed ? Scope[Scope.unconsumed()[I]].second : Scope[I].second;
    I -= N;
  }
  // Reached only if the scope sizes differ from those summed above.
  QRN_REPORT("getRndLV: index beyond the tracked locals");
}

bool QrnCtx::hasLVs() const {
  if (CurrentLVStack)
    for (const VarRefTable &Scope : *CurrentLVStack)
      if (!Scope.empty())
        return true;
  return false;
}

// Stops as soon as N matches are found. N of 0 is true even without any locals, by the final
// return.
bool QrnCtx::hasLVs(const LVPredicate &Pred, size_t N) const {
  size_t Found = 0;
  if (CurrentLVStack)
    for (const VarRefTable &Scope : *CurrentLVStack)
      for (const auto &E : Scope)
        if (Found >= N || (Pred(*E.second) && ++Found >= N))
          return true;
  return Found >= N;
}

std::vector<QrnValue *> QrnCtx::getGVs() {
  return getGVs([](const QrnValue &) { return true; });
}

std::vector<QrnValue *> QrnCtx::getGVs(const LVPredicate &Pred) {
  std::vector<QrnValue *> GVs;
  // The pointers lead to the records in GlobalVars, so changes made through them are seen by later
  // calls.
  for (auto &E : GlobalVars)
    if (Pred(E.second))
      GVs.push_back(&E.second);
  return GVs;
}

std::vector<const QrnValue *> QrnCtx::getGVs() const {
  std::vector<const QrnValue *> GVs;
  for (const auto &E : GlobalVars)
    GVs.push_back(&E.second);
  return GVs;
}

std::string QrnCtx::popPattern() {
  QRN_CHECK(!PatternAbove.empty(), "popPattern without pushPattern");
  // Copied first, because pop_back destroys the stored string.
  std::string Name = PatternAbove.back();
  PatternAbove.pop_back();
  return Name;
}

// Has to be called with a valid QrnV before the getters below, whose checks use that validity as
// the sign that an input is set.
void QrnCtx::setInputVariable(llvm::GlobalVariable *GV, const QrnValue &QrnV,
                              uint64_t WCVal) {
  Input.GV = GV;
  Input.QrnV = QrnV;
  Input.WCVal = WCVal;
}

QrnValue *QrnCtx::GetInputVariable() {
  QRN_CHECK(Input.QrnV.isValid(), "InputVariable not valid!");
  return &Input.QrnV;
}

const QrnValue *QrnCtx::GetInputVariable() const {
  QRN_CHECK(Input.QrnV.isValid(), "InputVariable not valid!");
  return &Input.QrnV;
}

uint64_t QrnCtx::GetWCInput() const {
  QRN_CHECK(Input.QrnV.isValid(), "InputVariable not valid!");
  return Input.WCVal;
}

} // namespace quarn
