#pragma once

#include <grevel/Elements.h>
#include <grevel/Vector.h>

#include <list>
#include <ostream>
#include <set>
#include <vector>

// Diagnostic text forms of handles and of containers of handles and vectors.
//
// A handle prints as its unsigned id (the invalid one as 4294967295), a vector as
// "(x,y,z)" in the stream's float formatting. A flat container prints each element
// followed by ", ", the last one included, with nothing before and no line end after.
// A vector of flat containers prints each inner one on a line of its own, ended by
// std::endl. Empty containers print nothing.

std::ostream &operator<<(std::ostream &os, const grv::node &n);
std::ostream &operator<<(std::ostream &os, const grv::edge &e);

std::ostream &operator<<(std::ostream &os, const std::vector<grv::node> &nodes);
std::ostream &operator<<(std::ostream &os, const std::vector<grv::edge> &edges);
std::ostream &operator<<(std::ostream &os, const std::vector<grv::Vector> &vectors);
std::ostream &operator<<(std::ostream &os, const std::list<grv::node> &nodes);
std::ostream &operator<<(std::ostream &os, const std::list<grv::edge> &edges);
std::ostream &operator<<(std::ostream &os, const std::list<grv::Vector> &vectors);
std::ostream &operator<<(std::ostream &os, const std::set<grv::node> &nodes);
std::ostream &operator<<(std::ostream &os, const std::set<grv::edge> &edges);

std::ostream &operator<<(std::ostream &os, const std::vector<std::vector<grv::node>> &lines);
std::ostream &operator<<(std::ostream &os, const std::vector<std::vector<grv::edge>> &lines);
std::ostream &operator<<(std::ostream &os, const std::vector<std::vector<grv::Vector>> &lines);
std::ostream &operator<<(std::ostream &os, const std::vector<std::list<grv::node>> &lines);
std::ostream &operator<<(std::ostream &os, const std::vector<std::list<grv::edge>> &lines);
std::ostream &operator<<(std::ostream &os, const std::vector<std::list<grv::Vector>> &lines);
std::ostream &operator<<(std::ostream &os, const std::vector<std::set<grv::node>> &lines);
std::ostream &operator<<(std::ostream &os, const std::vector<std::set<grv::edge>> &lines);
