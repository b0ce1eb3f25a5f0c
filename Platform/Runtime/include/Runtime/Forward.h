#pragma once

// Declarations of the runtime's types, for headers that only refer to them.

namespace vexo::rt {

class CancellationSource;
class CancellationToken;
class Clock;
class Executor;
class FileWatch;
class FolderWatch;
class MainLoop;
class ManualClock;
class ObservableBase;
class Poster;
class RealClock;
class SerialQueue;
class ThreadPool;
template <class T> class Observable;
template <class T> class Task;

}  // namespace vexo::rt
