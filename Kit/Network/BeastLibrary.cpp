// Boost.Asio (with its TLS streams) and Boost.Beast, compiled once for the whole program: every
// file that uses them is built with their separate-compilation switches and finds their functions
// here, exported from the kit, instead of compiling them again.

#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
#include <boost/beast/src.hpp>
