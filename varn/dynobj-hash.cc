// dynobj-hash.cc -- the output's ".hash" and ".gnu.hash" tables.

#include "varn.h"

#include "dynobj.h"
#include "elfcpp.h"
#include "options.h"
#include "parameters.h"
#include "symtab.h"
#include "target.h"

namespace varn
{

// Builds the two lookup tables that a dynamic loader uses to find symbols by name. Each builder
// hashes the symbol names, sizes its buckets with compute_bucket_count and returns a new[] array
// that the caller then owns. Both depend on the symbols' dynsym indexes, but create_gnu_hash_table
// also changes them, because its format needs symbols of one bucket to be adjacent. When both
// tables are wanted, the GNU one therefore has to be built first, or the chains of the other would
// refer to old indexes.
uint32_t
Dynobj::elf_hash(const char* name)
{
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
  uint32_t h = 0;
  for (; *p != '\0'; ++p)
    {
      h = (h << 4) + *p;
      // Folds the top four bits into bits 4 to 7 and clears them, so h stays below 2^28 and the
      // next shift by 4 loses nothing.
      uint32_t g = h & 0xf0000000;
      if (g != 0)
	h = (h & 0x0fffffff) ^ (g >> 24);
    }
  return h;
}

uint32_t
Dynobj::gnu_hash(const char* name)
{
  // Read as unsigned, so bytes from 0x80 up hash the same whether or not plain char is signed.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
  uint32_t h = 5381;
  for (; *p != '\0'; ++p)
    h = h * 33 + *p;
  return h;
}

unsigned int
Dynobj::compute_bucket_count(const std::vector<uint32_t>& hashcodes,
			     bool for_gnu_hash_table)
{
  static const unsigned int buckets[] =
  {
    1, 3, 17, 37, 67, 97, 131, 197, 263, 521, 1031, 2053, 4099, 8209,
    16411, 32771, 65537, 131101, 262147
  };

  const uint32_t symcount = hashcodes.size();
  double full = 1.0;
  if (parameters->options_valid())
    full -= parameters->options().hash_bucket_empty_fraction();

  unsigned int ret = 1;
  for (unsigned int b : buckets)
    {
      if (symcount < b * full)
	break;
      ret = b;
    }

  if (for_gnu_hash_table && ret < 2)
    ret = 2;
  return ret;
}

// Only byte order is a template parameter, since the words are 32 bits wide here for both ELF
// classes.
template<bool big_endian>
void
Dynobj::sized_create_elf_hash_table(const std::vector<uint32_t>& bucket,
				    const std::vector<uint32_t>& chain,
				    unsigned char* phash, unsigned int hashlen)
{
  unsigned char* p = phash;
  elfcpp::Swap<32, big_endian>::writeval(p, bucket.size());
  p += 4;
  elfcpp::Swap<32, big_endian>::writeval(p, chain.size());
  p += 4;
  for (uint32_t b : bucket)
    {
      elfcpp::Swap<32, big_endian>::writeval(p, b);
      p += 4;
    }
  for (uint32_t c : chain)
    {
      elfcpp::Swap<32, big_endian>::writeval(p, c);
      p += 4;
    }
  // Ties the words written to the length the caller worked out and allocated.
  varn_assert(static_cast<unsigned int>(p - phash) == hashlen);
}

void
Dynobj::create_elf_hash_table(const std::vector<Symbol*>& dynsyms,
			      unsigned int local_dynsym_count,
			      unsigned char** pphash, unsigned int* phashlen)
{
  // Local entries, numbered first, are not looked up by name.
  unsigned int first = 0;
  while (first < dynsyms.size()
	 && dynsyms[first]->dynsym_index() < local_dynsym_count)
    ++first;
  const unsigned int dynsym_count = dynsyms.size() - first;

  std::vector<uint32_t> dynsym_hashvals(dynsym_count);
  for (unsigned int i = 0; i < dynsym_count; ++i)
    dynsym_hashvals[i] = Dynobj::elf_hash(dynsyms[first + i]->name());

  const unsigned int bucketcount =
    Dynobj::compute_bucket_count(dynsym_hashvals, false);

  std::vector<uint32_t> bucket(bucketcount);
  // Indexed by dynsym index, so local entries have slots too; these stay 0.
  std::vector<uint32_t> chain(local_dynsym_count + dynsym_count);

  for (unsigned int i = 0; i < dynsym_count; ++i)
    {
      unsigned int dynsym_index = dynsyms[first + i]->dynsym_index();
      varn_assert(dynsym_index >= local_dynsym_count
		  && dynsym_index < chain.size());
      // Each symbol is put at the head of its bucket's list. With 3 buckets, hashes 4 and 7 at
      // indexes 2 and 3 both fall in bucket 1: bucket[1] ends as 3, chain[3] as 2, and chain[2] as
      // 0, which ends the list.
      unsigned int b = dynsym_hashvals[i] % bucketcount;
      chain[dynsym_index] = bucket[b];
      bucket[b] = dynsym_index;
    }

  unsigned int hashlen = (2 + bucketcount + local_dynsym_count
			  + dynsym_count) * 4;
  unsigned char* phash = new unsigned char[hashlen];

  if (parameters->target().is_big_endian())
    Dynobj::sized_create_elf_hash_table<true>(bucket, chain, phash, hashlen);
  else
    Dynobj::sized_create_elf_hash_table<false>(bucket, chain, phash,
					       hashlen);

  *pphash = phash;
  *phashlen = hashlen;
}

// Splits the symbols in two and renumbers them. Unhashed ones get their index here, right after
// the locals; hashed ones get theirs in sized_create_gnu_hash_table, after the last unhashed one.
// With 3 locals and 2 unhashed symbols, the hashed ones start at 5.
void
Dynobj::create_gnu_hash_table(const std::vector<Symbol*>& dynsyms,
			      unsigned int local_dynsym_count,
			      unsigned char** pphash, unsigned int* phashlen)
{
  std::vector<Symbol*> hashed_dynsyms;
  std::vector<uint32_t> dynsym_hashvals;
  hashed_dynsyms.reserve(dynsyms.size());
  dynsym_hashvals.reserve(dynsyms.size());

  unsigned int unhashed_dynsym_index = local_dynsym_count;
  for (Symbol* sym : dynsyms)
    {
      // Local entries keep their places in front.
      if (sym->dynsym_index() < local_dynsym_count)
	continue;
      // A symbol not defined in the output need not be found by name, unless its dynsym value is
      // needed.
      if (!sym->needs_dynsym_value()
	  && (sym->is_undefined()
	      || sym->is_from_dynobj()
	      || sym->is_forced_local()))
	{
	  // Index 0 belongs to the null symbol.
	  varn_assert(unhashed_dynsym_index != 0);
	  sym->set_dynsym_index(unhashed_dynsym_index);
	  ++unhashed_dynsym_index;
	}
      else
	{
	  hashed_dynsyms.push_back(sym);
	  dynsym_hashvals.push_back(Dynobj::gnu_hash(sym->name()));
	}
    }

  const Target& target(parameters->target());
  if (target.get_size() == 32)
    {
      if (target.is_big_endian())
	Dynobj::sized_create_gnu_hash_table<32, true>(
	    hashed_dynsyms, dynsym_hashvals, unhashed_dynsym_index, pphash,
	    phashlen);
      else
	Dynobj::sized_create_gnu_hash_table<32, false>(
	    hashed_dynsyms, dynsym_hashvals, unhashed_dynsym_index, pphash,
	    phashlen);
    }
  else if (target.get_size() == 64)
    {
      if (target.is_big_endian())
	Dynobj::sized_create_gnu_hash_table<64, true>(
	    hashed_dynsyms, dynsym_hashvals, unhashed_dynsym_index, pphash,
	    phashlen);
      else
	Dynobj::sized_create_gnu_hash_table<64, false>(
	    hashed_dynsyms, dynsym_hashvals, unhashed_dynsym_index, pphash,
	    phashlen);
    }
  else
    varn_unreachable();
}

template<int size, bool big_endian>
void
Dynobj::sized_create_gnu_hash_table(
    const std::vector<Symbol*>& hashed_dynsyms,
    const std::vector<uint32_t>& dynsym_hashvals,
    unsigned int unhashed_dynsym_count, unsigned char** pphash,
    unsigned int* phashlen)
{
  typedef typename elfcpp::Elf_types<size>::Elf_WXword Word;
  const unsigned int word_bytes = size / 8;
  const unsigned int nsyms = hashed_dynsyms.size();

  // With nothing to hash, one empty bucket and one all-zero filter word are written, so a lookup
  // is turned away by the filter. The length is 24 bytes for 32-bit and 28 for 64-bit.
  if (nsyms == 0)
    {
      const unsigned int hashlen = 5 * 4 + word_bytes;
      unsigned char* phash = new unsigned char[hashlen];
      elfcpp::Swap<32, big_endian>::writeval(phash, 1);
      elfcpp::Swap<32, big_endian>::writeval(phash + 4,
					     unhashed_dynsym_count);
      elfcpp::Swap<32, big_endian>::writeval(phash + 8, 1);
      elfcpp::Swap<32, big_endian>::writeval(phash + 12, 0);
      elfcpp::Swap<size, big_endian>::writeval(phash + 16, 0);
      elfcpp::Swap<32, big_endian>::writeval(phash + 16 + word_bytes, 0);
      *pphash = phash;
      *phashlen = hashlen;
      return;
    }

  const unsigned int bucketcount =
    Dynobj::compute_bucket_count(dynsym_hashvals, true);

  const unsigned int shift1 = size == 32 ? 5 : 6;
  // Becomes the bit width of nsyms: 7 for 100 symbols.
  unsigned int maskbitslog2 = 1;
  for (unsigned int x = nsyms >> 1; x != 0; x >>= 1)
    ++maskbitslog2;
  // Sizes the filter by symbol count. For 100 symbols bit 5 is set, so 7 becomes 10 and the filter
  // has 1024 bits: 32 words of 32 bits or 16 of 64.
  if (maskbitslog2 < 3)
    maskbitslog2 = 5;
  else if (((1U << (maskbitslog2 - 2)) & nsyms) != 0)
    maskbitslog2 += 3;
  else
    maskbitslog2 += 2;
  // The filter must fill at least one 64-bit word, or the shift that gives maskwords would be
  // negative.
  if (size == 64 && maskbitslog2 == 5)
    maskbitslog2 = 6;

  const uint32_t maskbits = 1U << maskbitslog2;
  const uint32_t maskwords = 1U << (maskbitslog2 - shift1);
  const uint32_t shift2 = maskbitslog2;

  std::vector<Word> bitmask(maskwords);
  std::vector<uint32_t> counts(bucketcount);
  std::vector<uint32_t> indx(bucketcount);

  for (unsigned int i = 0; i < nsyms; ++i)
    ++counts[dynsym_hashvals[i] % bucketcount];

  // Turns the counts into each bucket's first dynsym index: counts 2, 0, 1 after 5 unhashed
  // symbols give 5, 7, 7.
  unsigned int cnt = unhashed_dynsym_count;
  for (unsigned int i = 0; i < bucketcount; ++i)
    {
      indx[i] = cnt;
      cnt += counts[i];
    }

  unsigned int hashlen = (4 + bucketcount + nsyms) * 4;
  hashlen += maskbits / 8;
  unsigned char* phash = new unsigned char[hashlen];

  elfcpp::Swap<32, big_endian>::writeval(phash, bucketcount);
  elfcpp::Swap<32, big_endian>::writeval(phash + 4, unhashed_dynsym_count);
  elfcpp::Swap<32, big_endian>::writeval(phash + 8, maskwords);
  elfcpp::Swap<32, big_endian>::writeval(phash + 12, shift2);

  unsigned char* p = phash + 16 + maskbits / 8;
  for (unsigned int i = 0; i < bucketcount; ++i)
    {
      // An empty bucket is written as 0, since its indx value is where the next bucket starts.
      elfcpp::Swap<32, big_endian>::writeval(p,
					     counts[i] != 0 ? indx[i] : 0);
      p += 4;
    }

  for (unsigned int i = 0; i < nsyms; ++i)
    {
      Symbol* sym = hashed_dynsyms[i];
      uint32_t hashval = dynsym_hashvals[i];
      unsigned int bucket = hashval % bucketcount;

      // One filter word is chosen per symbol and up to two of its bits are set, the second from
      // higher hash bits.
      unsigned int val = ((hashval >> shift1) & (maskwords - 1));
      bitmask[val] |= static_cast<Word>(1) << (hashval % size);
      bitmask[val] |= static_cast<Word>(1) << ((hashval >> shift2) % size);

      // The low bit of a stored hash marks the end of its bucket, so the hash's own low bit is
      // dropped. counts now holds the symbols still to place, and 1 means this is the last.
      val = hashval & ~1U;
      if (counts[bucket] == 1)
	val |= 1;
      elfcpp::Swap<32, big_endian>::writeval(
	  p + (indx[bucket] - unhashed_dynsym_count) * 4, val);
      --counts[bucket];

      // The hash slot and the dynsym index advance together; a reader finds one from the other by
      // subtracting the unhashed count.
      sym->set_dynsym_index(indx[bucket]);
      ++indx[bucket];
    }

  // Written last, because any symbol may add bits to any filter word.
  p = phash + 16;
  for (unsigned int i = 0; i < maskwords; ++i)
    {
      elfcpp::Swap<size, big_endian>::writeval(p, bitmask[i]);
      p += word_bytes;
    }

  *pphash = phash;
  *phashlen = hashlen;
}

} // End namespace varn.
