// Writes Unix archives (normal or thin) for tests, with or without a
// symbol index and long-name table.
#ifndef OBJWERK_TESTS_ARCHIVE_WRITER_H
#define OBJWERK_TESTS_ARCHIVE_WRITER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace objwerk_test
{
  /// The bytes of a string literal, embedded NULs included.
  template <size_t N> std::string bytes(const char (&text)[N])
  {
    return std::string(text, N - 1);
  }

  struct ar_member
  {
    std::string name;
    /// The member's bytes (for a thin archive only its size is stored).
    std::string data;
  };

  /// One 60-byte member header.
  inline std::string ar_header(const std::string &name, unsigned long size)
  {
    char buf[61];
    snprintf(buf, sizeof buf, "%-16.16s%-12s%-6s%-6s%-8s%-10lu`\n",
             name.c_str(), "0", "0", "0", "644", size);
    return std::string(buf, 60);
  }

  /// An archive of `members`. Names longer than 15 characters (every name
  /// in a thin archive) go to the long-name table. `index` lists symbol
  /// names, each defined by the member of the same position in `owners`.
  inline std::string make_archive(const std::vector<ar_member> &members,
                                  bool thin = false,
                                  const std::vector<std::string> &index = {},
                                  const std::vector<size_t> &owners = {})
  {
    std::string longnames;
    std::vector<std::string> fields;
    for (const ar_member &m : members)
    {
      if (thin || m.name.size() > 15)
      {
        fields.push_back("/" + std::to_string(longnames.size()));
        longnames += m.name + "/\n";
      }
      else
        fields.push_back(m.name + "/");
    }
    if (longnames.size() & 1)
      longnames += '\n';

    std::string names;
    for (const std::string &s : index)
      names += s + '\0';
    size_t index_size = index.empty() ? 0 : 4 + 4 * index.size() + names.size();
    index_size += index_size & 1;

    // Member offsets once the index and table are in place.
    size_t pos = 8;
    if (!index.empty())
      pos += 60 + index_size;
    if (!longnames.empty())
      pos += 60 + longnames.size();
    std::vector<size_t> offsets;
    for (const ar_member &m : members)
    {
      offsets.push_back(pos);
      pos += 60 + (thin ? 0 : m.data.size() + (m.data.size() & 1));
    }

    std::string out = thin ? "!<thin>\n" : "!<arch>\n";
    if (!index.empty())
    {
      std::string body;
      auto put32 = [&body](uint32_t v) {
        for (int i = 3; i >= 0; i--)
          body += (char)(v >> (8 * i));
      };
      put32(index.size());
      for (size_t i = 0; i < index.size(); i++)
        put32(offsets[owners[i]]);
      body += names;
      body.resize(index_size, '\0');
      out += ar_header("/", body.size()) + body;
    }
    if (!longnames.empty())
      out += ar_header("//", longnames.size()) + longnames;
    for (size_t i = 0; i < members.size(); i++)
    {
      out += ar_header(fields[i], members[i].data.size());
      if (!thin)
      {
        out += members[i].data;
        if (members[i].data.size() & 1)
          out += '\n';
      }
    }
    return out;
  }
}

#endif
