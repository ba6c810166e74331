.INCLUDE "inc.s"
