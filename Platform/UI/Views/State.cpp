// Where State members find their values: the component values known to the layer, by address,
// and the state store of hosting views.

#include "UI/State.h"

#include "StateStore.h"


namespace vexo::ui::detail {

namespace {

// The innermost component scope open on this thread. `bindState` tries its address range first,
// before it searches the live holders.
thread_local const ComponentScope* running = nullptr;
// Whether copies made on this thread right now count as fresh; `FreshCopies` sets it for the
// length of its own life.
thread_local bool fresh = false;

}  // namespace

StateCellBase::~StateCellBase() = default;

ComponentHolderBase::~ComponentHolderBase() = default;

bool copyingFresh() { return fresh; }

// Restoring the earlier value instead of writing false keeps the flag set when a nested guard ends
// inside an outer one. Guards must therefore end in the reverse order of their creation.
FreshCopies::FreshCopies() : previous_(fresh) { fresh = true; }

FreshCopies::~FreshCopies() { fresh = previous_; }

// Notes the address range that the holder's component value occupies and puts itself on top of the
// thread's chain of scopes. The holder is kept by plain pointer, so it must outlive the scope.
ComponentScope::ComponentScope(ComponentHolderBase& holder)
    : base(static_cast<const char*>(holder.type().address(holder))), size(holder.type().size), holder(&holder),
      previous_(running) {
    running = this;
}

// Scopes nest like calls: the one that was running before becomes current again.
ComponentScope::~ComponentScope() { running = previous_; }

// Finds the cell behind a state member from the member's own address. The key is the member's
// offset within its component, so another copy of the component at a different address reaches the
// same cell as long as its holder points to the same states. The result is null when no component
// is found or its states are gone, and callers must allow for that.
std::shared_ptr<StateCellBase> bindState(const void* self, Binding binding,
                                         const std::function<std::shared_ptr<StateCellBase>()>& make) {
    const char* byte = static_cast<const char*>(self);
    ComponentHolderBase* holder = nullptr;
    const char* base = nullptr;
    // The range excludes its end. With a base of 1000 and a size of 48, a member at 1016 lies
    // inside and gets offset 16, while address 1048 belongs to something else.
    if (running && byte >= running->base && byte < running->base + running->size) {
        holder = running->holder;
        base = running->base;
    } else if (binding == Binding::anyLive && (holder = findLiveHolder(self))) {
        // The live holder was found by an address inside its value; the offset has to be taken
        // from the start of that value.
        base = static_cast<const char*>(holder->type().address(*holder));
    }
    if (!holder) return nullptr;
    auto states = holder->states.lock();
    // The holder refers to its states weakly, so they may already have been dropped with their
    // place.
    if (!states) return nullptr;
    std::size_t offset = static_cast<std::size_t>(byte - base);
    for (auto& [at, cell] : states->cells)
        if (at == offset) return cell;
    // `make` runs just for the first binding at an offset. Later evaluations find the stored cell
    // above, so the initial value they pass does not replace the current one.
    auto cell = make();
    // The cells of a component share its one change callback, so a change to a cell can mark the
    // right body as stale.
    cell->changed = states->changed;
    states->cells.emplace_back(offset, cell);
    return cell;
}

// Gives the states kept for an identity, creating them on first use, and marks them as seen in
// this pass, which is what saves them from `sweep`. `first` tells whether this is the first
// request for the place in the pass.
const std::shared_ptr<ComponentStates>& StateStore::component(std::uint64_t identity, std::uint64_t pass, bool& first) {
    auto& slot = components_[identity];
    if (!slot) {
        slot = std::make_shared<ComponentStates>();
        slot->identity = identity;
        // The callback is stored in the very states it marks, so it holds them weakly; a strong
        // pointer would form a cycle and keep them alive for good.
        slot->changed = std::make_shared<const std::function<void()>>(
            [weak = std::weak_ptr<ComponentStates>(slot), changed = changed_] {
                // The marks are set before the store's own callback runs, so whatever that sets
                // off already finds them. If the place is gone, the store is still told of the
                // change.
                if (auto states = weak.lock()) {
                    if (states->body) states->body->stale = true;
                    staleSubtrees(*states);
                }
                (*changed)();
            });
    }
    // The comparison has to come before the next line, which overwrites the pass it looks at.
    first = slot->pass != pass;
    slot->pass = pass;
    return slot;
}

// Tells the enclosing components that something below them changed without calling their own
// bodies stale. For C inside B inside A, a change in C marks C's body as stale and the subtrees of
// C, B and A. A component without a body is skipped, but the walk goes on past it.
void staleSubtrees(ComponentStates& states) {
    if (states.body) states.body->subtreeStale = true;
    for (auto around = states.enclosing.lock(); around; around = around->enclosing.lock())
        if (around->body) around->body->subtreeStale = true;
}

// Adds the places of a kept subtree, and of the subtrees nested in it, to the list that `sweep`
// checks. A subtree taken in during this pass is still in use, so neither it nor anything nested
// in it is added from here.
void StateStore::expand(const KeptSubtree& kept, std::uint64_t pass, std::vector<std::shared_ptr<ComponentStates>>& check) {
    if (kept.takenIn == pass) return;
    check.insert(check.end(), kept.places.begin(), kept.places.end());
    for (const auto& inner : kept.storage.kept) expand(*inner, pass, check);
}

// Drops the places and native views that the finished pass did not reach. The candidates are the
// outside places noted one pass earlier, while those of this pass are put aside for the next
// sweep.
void StateStore::sweep(std::uint64_t pass) {
    std::vector<std::shared_ptr<ComponentStates>> check = std::exchange(outsideBefore_, std::move(outside_));
    outside_.clear();
    // The list of lost subtrees is emptied as it is read, so each one is looked at in a single
    // sweep.
    for (const auto& kept : std::exchange(lost_, {})) expand(*kept, pass, check);
    // A place dropped takes the places of the subtree it kept with it.
    for (std::size_t i = 0; i < check.size(); ++i) {
        // The pointer is copied, not referenced, because `expand` below may grow `check` and move
        // its elements. For the same reason the loop goes by index. The copy also keeps the states
        // alive once the map has let go of them.
        const std::shared_ptr<ComponentStates> states = check[i];
        if (states->pass == pass) continue;
        auto it = components_.find(states->identity);
        // A place can be listed more than once, and its identity may by now belong to newer
        // states. Both cases are skipped, so the entry erased is the very one that was listed.
        if (it == components_.end() || it->second != states) continue;
        components_.erase(it);
        // This must come before the body is reset, since the kept subtree is reached through the
        // body. The places added here are handled later in the same loop.
        if (states->body && states->body->subtree) expand(*states->body->subtree, pass, check);
        // What still holds the place (a tree on its way out) no longer hears of what its body read.
        states->body.reset();
    }
    // Native views go by the pass mark as well. The view is taken out of its superview before the
    // entry is erased, and `erase` hands back the iterator to go on with.
    for (auto it = natives_.begin(); it != natives_.end();) {
        if (it->second.pass != pass) {
            if (it->second.view) it->second.view->removeFromSuperview();
            it = natives_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace vexo::ui::detail
