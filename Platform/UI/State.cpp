// Where State members find their values: the component values known to the layer, by address,
// and the state store of hosting views.

#include "UI/State.h"

#include "StateStore.h"

#include <map>

namespace vexo::ui::detail {

namespace {

// Component values by the address of their first byte.
std::map<const char*, ComponentHolderBase*>& holders() {
    static std::map<const char*, ComponentHolderBase*> map;
    return map;
}

// Finds the last registered value that starts at or before the address, then checks that it
// reaches that far. With a value of 48 bytes at 1000, address 1040 is inside, while 1048 is
// already past the end and gives null.
ComponentHolderBase* holderContaining(const void* address) {
    auto& map = holders();
    const char* byte = static_cast<const char*>(address);
    auto it = map.upper_bound(byte);
    if (it == map.begin()) return nullptr;
    --it;
    if (byte >= it->first + it->second->type().size) return nullptr;
    return it->second;
}

}  // namespace

StateCellBase::~StateCellBase() = default;

ComponentHolderBase::~ComponentHolderBase() {
    if (registeredAddress) {
        auto& map = holders();
        auto it = map.find(static_cast<const char*>(registeredAddress));
        // Another holder may have registered the same address since and replaced this entry; its
        // registration must survive.
        if (it != map.end() && it->second == this) map.erase(it);
    }
}

void registerHolder(ComponentHolderBase& holder) {
    // The address is recorded once, as the destructor needs the same key to find the entry again.
    if (holder.registeredAddress) return;
    const void* address = holder.type().address(holder);
    holders()[static_cast<const char*>(address)] = &holder;
    holder.registeredAddress = address;
}

// Cells are keyed by the State member's offset in its component, not by its address, so a
// component value rebuilt elsewhere finds the same cells. A member at 1016 in a value at 1000 has
// offset 16. Gives null outside any registered value or once its states are gone; `make` runs only
// for an offset not met before.
std::shared_ptr<StateCellBase> bindState(const void* self, const std::function<std::shared_ptr<StateCellBase>()>& make) {
    ComponentHolderBase* holder = holderContaining(self);
    if (!holder) return nullptr;
    auto states = holder->states.lock();
    if (!states) return nullptr;
    std::size_t offset =
        static_cast<std::size_t>(static_cast<const char*>(self) - static_cast<const char*>(holder->registeredAddress));
    for (auto& [at, cell] : states->cells)
        if (at == offset) return cell;
    auto cell = make();
    states->cells.emplace_back(offset, cell);
    return cell;
}

std::shared_ptr<ComponentStates> StateStore::component(std::uint64_t identity, std::uint64_t pass) {
    auto& slot = components_[identity];
    if (!slot) slot = std::make_shared<ComponentStates>();
    // This stamp is what keeps the place through the sweep of the same pass.
    slot->pass = pass;
    return slot;
}

// Call it after the pass has visited its places, since whatever carries another pass number is
// dropped.
void StateStore::sweep(std::uint64_t pass) {
    std::erase_if(components_, [pass](const auto& entry) { return entry.second->pass != pass; });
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
