// The usage-event library; its records and poster land here.
