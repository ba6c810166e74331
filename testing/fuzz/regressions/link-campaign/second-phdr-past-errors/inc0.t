ENTRY(_edata)
