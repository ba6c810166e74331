// Archive structure as libelf sees it: members with names, bytes and
// dates, and the names of the symbol map.
#ifndef OBJWERK_TESTS_AR_VIEW_H
#define OBJWERK_TESTS_AR_VIEW_H

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <libelf.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace objwerk_test
{
  struct ar_member_view
  {
    std::string name;
    std::string data;
    time_t date;
  };

  struct ar_view
  {
    bool ok = false;
    bool has_map = false;
    std::vector<std::string> map;  // symbol names of the map
    std::vector<ar_member_view> members;

    std::vector<std::string> names() const
    {
      std::vector<std::string> out;
      for (const auto &m : members)
        out.push_back(m.name);
      return out;
    }
  };

  // One member of a normal archive as its header gives it: the fields'
  // texts without their padding, and the bytes that follow.
  struct ar_raw_member
  {
    std::string name, date, uid, gid, mode;
    std::string data;
  };

  // The members of the normal archive `bytes`, the symbol map and the
  // long-name table included; empty when a header is cut short.
  inline std::vector<ar_raw_member> read_ar_headers(const std::string &bytes)
  {
    std::vector<ar_raw_member> out;
    for (size_t pos = 8; pos + 60 <= bytes.size();)
    {
      auto field = [&](size_t at, size_t len) {
        std::string f = bytes.substr(pos + at, len);
        return f.substr(0, f.find_last_not_of(' ') + 1);
      };
      const size_t size = strtoul(field(48, 10).c_str(), nullptr, 10);
      if (pos + 60 + size > bytes.size())
        return {};
      out.push_back({field(0, 16), field(16, 12), field(28, 6), field(34, 6),
                     field(40, 8), bytes.substr(pos + 60, size)});
      pos += 60 + size + (size & 1);
    }
    return out;
  }

  inline ar_view read_ar(const std::string &path)
  {
    ar_view v;
    elf_version(EV_CURRENT);
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
      return v;
    Elf *ar = elf_begin(fd, ELF_C_READ_MMAP, nullptr);
    if (ar && elf_kind(ar) == ELF_K_AR)
    {
      v.ok = true;
      size_t n = 0;
      Elf_Arsym *syms = elf_getarsym(ar, &n);
      for (size_t i = 0; syms && i + 1 < n; ++i)
        v.map.push_back(syms[i].as_name);
      v.has_map = !v.map.empty();
      Elf *m;
      std::string longnames;
      while ((m = elf_begin(fd, ELF_C_READ_MMAP, ar)) != nullptr)
      {
        Elf_Arhdr *h = elf_getarhdr(m);
        size_t size = 0;
        char *raw = elf_rawfile(m, &size);
        if (h && strcmp(h->ar_name, "//") == 0)
          longnames.assign(raw ? raw : "", size);
        if (h && h->ar_name[0] != '/')
        {
          // A long name may hold '/' itself: it ends at "/\n".
          std::string name = h->ar_name;
          if (h->ar_rawname && h->ar_rawname[0] == '/'
              && isdigit((unsigned char)h->ar_rawname[1]))
          {
            size_t at = strtoul(h->ar_rawname + 1, nullptr, 10);
            size_t end = longnames.find("/\n", at);
            if (at < longnames.size() && end != std::string::npos)
              name = longnames.substr(at, end - at);
          }
          v.members.push_back({name, std::string(raw ? raw : "", size),
                               h->ar_date});
        }
        elf_next(m);
        elf_end(m);
      }
    }
    if (ar)
      elf_end(ar);
    close(fd);
    return v;
  }

}

#endif
