#pragma once

// What the runs model follows: no folder, a folder none of whose remotes is on the service, or a
// repository on the service with the folder it was found in and the branch checked out there.
// A plain value, any thread.

#include "API/ForgelyRepo.h"

#include <optional>
#include <string>
#include <variant>

namespace vexo::conveyor {

struct RunsSource {
    struct None {
        friend bool operator==(const None&, const None&) = default;
    };
    struct NotOnForgely {
        std::string folder;
        friend bool operator==(const NotOnForgely&, const NotOnForgely&) = default;
    };
    struct Repo {
        ForgelyRepo repo;
        std::string folder;
        std::optional<std::string> branch;  // none when the head is detached or unknown
        friend bool operator==(const Repo&, const Repo&) = default;
    };

    std::variant<None, NotOnForgely, Repo> value;

    static RunsSource none() { return {None{}}; }
    static RunsSource notOnForgely(std::string folder) { return {NotOnForgely{std::move(folder)}}; }
    static RunsSource repository(ForgelyRepo repo, std::string folder, std::optional<std::string> branch) {
        return {Repo{std::move(repo), std::move(folder), std::move(branch)}};
    }

    template <class Case>
    const Case* as() const {
        return std::get_if<Case>(&value);
    }
    // The repository of a `Repo` source.
    std::optional<ForgelyRepo> repo() const {
        if (const Repo* found = as<Repo>()) return found->repo;
        return std::nullopt;
    }

    friend bool operator==(const RunsSource&, const RunsSource&) = default;
};

}  // namespace vexo::conveyor
